// The stand-in for the school's Moodle site: an HTTPS SoupServer on
// 127.0.0.1 (its own port, the same certificate). Every page but the login
// page needs the cookie "MoodleSession" with a session value that the API's
// /moodle/cookie handed out (or that the login form started); without one it
// answers 303 to /moodle/login/index.php.
//
// Pages (also reachable without the "/moodle" prefix):
//   /moodle/login/index.php          GET: login form; POST: sign in, sets the cookie
//   /moodle/my/courses.php           the signed-in student's course overview
//   /moodle/course/view.php?id=N     a course page with its files
//   /moodle/pluginfile.php/N/NAME    a course file (attachment, with Content-Length)
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <optional>
#include <string>

#include "server_context.h"

namespace pennalo::devserver {

class MoodleSite {
 public:
  MoodleSite(ServerContext& context, GTlsCertificate* certificate);
  ~MoodleSite();
  MoodleSite(const MoodleSite&) = delete;
  MoodleSite& operator=(const MoodleSite&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port) and returns the port.
  unsigned listen(unsigned port);

 private:
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                        gpointer self);
  static void onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                             gpointer self);
  void handle(SoupServerMessage* msg, std::string path,
              const std::map<std::string, std::string>& query);
  void login(SoupServerMessage* msg);
  std::optional<std::string> sessionUser(SoupServerMessage* msg) const;

  ServerContext& context_;
  SoupServer* server_;
};

}  // namespace pennalo::devserver
