// The stand-in for the Pennalo server: one HTTPS SoupServer on 127.0.0.1 that
// serves
//   - the API v3 under the base path (every endpoint the app calls),
//   - the crash-report collector (crash_collector.h),
//   - the maker's site under /site/ (maker_site.h),
//   - GET /__ready, which identifies a running devserver (--check-ready),
//   - the fault switches at /__admin/fault (GET lists, POST adds a rule, DELETE
//     clears; loopback peers only; rule format in faults.h),
//   - /__admin/vertretungsplan (plan changes) and /__admin/requests (request
//     counts), loopback peers only (plan_changes.h).
//
// API requests must carry the client key in the PNA header; others get 403
// {"error": "Unbekannter Client."}. Course thumbnails are exempt: the app
// loads them as plain pictures without its headers. Endpoints with a token
// answer 401 {"message": "Unauthenticated."} for a missing, unknown or
// fault-rejected bearer token. Error bodies follow the app's error replies
// ("error" / "message" / "missing_moodle_credentials").
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <string>

#include "server_context.h"

namespace pennalo::devserver {

class ApiServer {
 public:
  // `certificate`: the server certificate with its key (a reference is taken).
  ApiServer(ServerContext& context, GTlsCertificate* certificate);
  ~ApiServer();
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port) and returns the port.
  // Throws std::runtime_error when the port cannot be bound.
  unsigned listen(unsigned port);

 private:
  using Query = std::map<std::string, std::string>;

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                        gpointer self);
  static void onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                             gpointer self);

  void handle(SoupServerMessage* msg, const std::string& path, const Query& query);
  void handleAdmin(SoupServerMessage* msg, const std::string& path);
  void handlePlanAdmin(SoupServerMessage* msg);
  void handleApi(SoupServerMessage* msg, const std::string& endpoint, const Query& query);
  // The part of an API request after the fault delay.
  void dispatchApi(SoupServerMessage* msg, const std::string& endpoint, const Query& query);

  // The signed-in account's user name, or nullopt after replying 401.
  std::optional<std::string> authenticate(SoupServerMessage* msg, const std::string& endpoint);

  void userRegister(SoupServerMessage* msg);
  void userMigrate(SoupServerMessage* msg);
  void untisLogin(SoupServerMessage* msg);
  void userLogin(SoupServerMessage* msg, const std::string& username);
  void timetable(SoupServerMessage* msg, const std::string& username);
  void timetablePdf(SoupServerMessage* msg, const std::string& username, const Query& query);
  void substitutionPlan(SoupServerMessage* msg, const std::string& username);
  void events(SoupServerMessage* msg, const std::string& username);
  void moodleCourses(SoupServerMessage* msg, const std::string& username);
  void moodleLogin(SoupServerMessage* msg, const std::string& username);
  void moodleCookie(SoupServerMessage* msg, const std::string& username);
  void moodleAvatar(SoupServerMessage* msg, const std::string& username);
  void moodleThumbnail(SoupServerMessage* msg, const std::string& file);

  ServerContext& context_;
  SoupServer* server_;
};

}  // namespace pennalo::devserver
