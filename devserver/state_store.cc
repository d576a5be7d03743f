/*
 * Keeps tokens, Moodle sessions and link flags in three maps. They are loaded from state.json at
 * construction, and save() rewrites the whole file after every mutating call. Token and cookie
 * lookups hash the presented value and search by digest. Link queries prefer a stored flag and
 * otherwise fall back to the demo account's fixture. Any shape error in the file fails the whole
 * construction rather than skipping the bad entry.
 */
#include "state_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "demo_data.h"
#include "http_util.h"

namespace pennalo::devserver {
namespace {

constexpr int kFormatVersion = 1;
constexpr std::size_t kTokenLength = 48;
constexpr std::size_t kSessionLength = 26;
// Keeps the file small when a test or a curious user registers again and again.
constexpr std::size_t kMaxEntries = 2000;

// create_directories leaves an existing directory as it is, so chmod also narrows one that already
// existed with wider permissions.
void makePrivateDirectory(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  if (::chmod(dir.c_str(), 0700) != 0)
    throw std::runtime_error("cannot restrict " + dir.string() + ": " + std::strerror(errno));
}

// Erases the lowest keys first until kMaxEntries remain; for example, 2001 entries lose one. With
// digest keys, the lowest key is not the oldest entry.
template <typename Map>
void trim(Map& map) {
  while (map.size() > kMaxEntries) map.erase(map.begin());
}

}  // namespace

StateStore::StateStore(std::filesystem::path directory) : directory_(std::move(directory)) {
  makePrivateDirectory(directory_);
  makePrivateDirectory(crashDirectory());
  load();
}

void StateStore::load() {
  std::filesystem::path file = directory_ / "state.json";
  std::ifstream in(file);
  // A file that cannot be opened leaves all maps empty; this is the first-run case.
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  // Invalid JSON parses to a discarded value, which is not an object and so is reported as
  // "(root)".
  Json json = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  auto fail = [&](const std::string& key) {
    throw std::runtime_error(file.string() + ": malformed state, key \"" + key + "\"");
  };
  if (!json.is_object()) fail("(root)");
  // A missing version reads as 0 and fails the same way as a wrong one.
  if (json.value("version", 0) != kFormatVersion) fail("version");
  for (const char* key : {"tokens", "moodleSessions", "accounts"})
    if (!json.contains(key) || !json[key].is_object()) fail(key);
  for (auto& [digest, user] : json["tokens"].items()) {
    if (!user.is_string()) fail("tokens");
    tokens_[digest] = user.get<std::string>();
  }
  for (auto& [digest, user] : json["moodleSessions"].items()) {
    if (!user.is_string()) fail("moodleSessions");
    sessions_[digest] = user.get<std::string>();
  }
  // Flags absent from an account stay nullopt, so the fixture default still applies to them.
  for (auto& [user, state] : json["accounts"].items()) {
    if (!state.is_object()) fail("accounts");
    AccountState& a = accounts_[user];
    if (state.contains("untisLinked")) {
      if (!state["untisLinked"].is_boolean()) fail("untisLinked");
      a.untisLinked = state["untisLinked"].get<bool>();
    }
    if (state.contains("moodleLinked")) {
      if (!state["moodleLinked"].is_boolean()) fail("moodleLinked");
      a.moodleLinked = state["moodleLinked"].get<bool>();
    }
  }
}

void StateStore::save() const {
  Json accounts = Json::object();
  for (const auto& [user, state] : accounts_) {
    Json a = Json::object();
    // Only flags that were set are written, so unset ones keep the fixture default after a reload.
    if (state.untisLinked) a["untisLinked"] = *state.untisLinked;
    if (state.moodleLinked) a["moodleLinked"] = *state.moodleLinked;
    accounts[user] = a;
  }
  Json json = {{"version", kFormatVersion},
               {"tokens", tokens_},
               {"moodleSessions", sessions_},
               {"accounts", accounts}};
  std::string text = json.dump(2);

  std::filesystem::path file = directory_ / "state.json";
  std::filesystem::path temp = directory_ / "state.json.tmp";
  // The text goes to a temporary file in the same directory and is then renamed over state.json,
  // so the file is replaced whole. Mode 0600 applies only when the temporary file is created.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    // EINTR retries the write; a short write loops on the remainder.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(err));
    }
    written += std::size_t(n);
  }
  // fsync runs before the rename so the renamed file already has its data on disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
  std::filesystem::rename(temp, file);
}

std::string StateStore::issueToken(const std::string& username) {
  std::string token = randomAlnum(kTokenLength);
  // Only the digest is kept; the plain token exists only in the return value.
  tokens_[sha256Hex(token)] = username;
  trim(tokens_);
  save();
  return token;
}

std::optional<std::string> StateStore::usernameForToken(const std::string& token) const {
  // An empty token returns nullopt without any lookup.
  if (token.empty()) return std::nullopt;
  auto it = tokens_.find(sha256Hex(token));
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

bool StateStore::untisLinked(const std::string& username) const {
  auto it = accounts_.find(username);
  // A stored flag wins, even when it is false. Otherwise an unknown user gets false and a demo
  // user gets its fixture's start value.
  if (it != accounts_.end() && it->second.untisLinked) return *it->second.untisLinked;
  const DemoAccount* demo = findAccount(username);
  return demo != nullptr && demo->untisLinkedAtStart;
}

void StateStore::setUntisLinked(const std::string& username) {
  // account() inserts the user if missing. The in-memory change stays even if save() then throws.
  account(username).untisLinked = true;
  save();
}

bool StateStore::moodleLinked(const std::string& username) const {
  auto it = accounts_.find(username);
  if (it != accounts_.end() && it->second.moodleLinked) return *it->second.moodleLinked;
  const DemoAccount* demo = findAccount(username);
  return demo != nullptr && demo->moodleLinkedAtStart;
}

void StateStore::setMoodleLinked(const std::string& username) {
  account(username).moodleLinked = true;
  save();
}

std::string StateStore::issueMoodleSession(const std::string& username) {
  // Session cookie values use only lowercase letters and digits.
  std::string value = randomLowerAlnum(kSessionLength);
  sessions_[sha256Hex(value)] = username;
  trim(sessions_);
  save();
  return value;
}

std::optional<std::string> StateStore::usernameForMoodleSession(const std::string& value) const {
  if (value.empty()) return std::nullopt;
  auto it = sessions_.find(sha256Hex(value));
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

}  // namespace pennalo::devserver
