// What the devserver remembers between runs, in <state-dir>/state.json (0600,
// the directory 0700): issued bearer tokens, Moodle sessions, and per account
// whether Untis and Moodle are linked. Tokens and session values are kept only
// as SHA-256 digests, and no password is stored at all: the demo checks
// passwords against its fixtures and records only that the link was made.
//
// Every change is written at once (temporary file + rename), so a killed
// server loses nothing. Single-threaded: used from the GLib main loop only.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace pennalo::devserver {

class StateStore {
 public:
  // Creates `directory` (and its crash/ folder) when missing and loads the
  // state file if there is one. Throws std::runtime_error on an unreadable or
  // malformed state file, naming the file and the key.
  explicit StateStore(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path crashDirectory() const { return directory_ / "crash"; }

  // Issues a new random bearer token for `username` and returns it.
  std::string issueToken(const std::string& username);
  // The user name a token was issued to, or nullopt.
  std::optional<std::string> usernameForToken(const std::string& token) const;

  // Untis / Moodle links; a demo account starts with its fixture's values.
  bool untisLinked(const std::string& username) const;
  void setUntisLinked(const std::string& username);
  bool moodleLinked(const std::string& username) const;
  void setMoodleLinked(const std::string& username);

  // Starts a Moodle session for `username` and returns its cookie value.
  std::string issueMoodleSession(const std::string& username);
  std::optional<std::string> usernameForMoodleSession(const std::string& value) const;

 private:
  struct AccountState {
    std::optional<bool> untisLinked;
    std::optional<bool> moodleLinked;
  };

  void load();
  void save() const;
  AccountState& account(const std::string& username) { return accounts_[username]; }

  std::filesystem::path directory_;
  std::map<std::string, std::string> tokens_;    // sha256(token) -> user name
  std::map<std::string, std::string> sessions_;  // sha256(cookie) -> user name
  std::map<std::string, AccountState> accounts_;
};

}  // namespace pennalo::devserver
