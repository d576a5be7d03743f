/*
 * Runs a local HTTPS server and routes each request by path to a readiness probe, loopback-only
 * admin endpoints, the crash collector, the site handler or the API. The early handler turns away
 * bodies whose declared length is too large before they are read. The main handler turns the query
 * table into a map and makes any std::exception a 500. API requests pass through handleApi, which
 * counts them and may pause them for a fault delay. dispatchApi then applies reply faults, checks
 * the PNA client key, picks a route from one table and authenticates signed-in routes before
 * calling the handler, all sharing ServerContext.
 */
#include "api_server.h"

#include <cstring>
#include <stdexcept>

#include "crash_collector.h"
#include "demo_data.h"
#include "drawing.h"
#include "maker_site.h"

namespace pennalo::devserver {
namespace {

// Checked twice: against Content-Length in onEarlyRequest and against the real body in handle,
// because a body with no declared length has length 0 and passes the early check.
constexpr std::size_t kMaxApiBody = 64 * 1024;
// Matched against the endpoint after the API base path is cut off, so the full request path is the
// base path followed by this prefix.
constexpr const char* kThumbnailPrefix = "/moodle/thumbnail/";

// Token failures answer 401 with "message", while wrong credentials answer 401 with "error"; the
// two helpers keep these bodies apart.
void replyUnauthenticated(SoupServerMessage* msg) {
  replyJson(msg, 401, {{"message", "Unauthenticated."}});
}

void replyUnknownCredentials(SoupServerMessage* msg) {
  replyJson(msg, 401, {{"error", "Unbekannte Anmeldedaten."}});
}

void replyBadRequest(SoupServerMessage* msg) {
  replyJson(msg, 400, {{"error", "Ungültige Anfrage."}});
}

void replyMissingMoodleCredentials(SoupServerMessage* msg) {
  replyJson(msg, 403, {{"missing_moodle_credentials", true}});
}

void replyNotFound(SoupServerMessage* msg) {
  replyJson(msg, 404, {{"error", "Unbekannter Endpunkt."}});
}

// The Allow header lists the accepted methods before the 405 body is set.
void replyMethodNotAllowed(SoupServerMessage* msg, const char* allowed) {
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", allowed);
  replyJson(msg, 405, {{"error", "Methode nicht erlaubt."}});
}

// Exact, case-sensitive comparison with the request method.
bool isMethod(SoupServerMessage* msg, const char* method) {
  return std::strcmp(soup_server_message_get_method(msg), method) == 0;
}

// Closes the socket under the message: the client sees the connection end
// without a reply. libsoup notices on its next write and cleans up.
void dropConnection(SoupServerMessage* msg) {
  // Both directions are shut down, so the status set below never reaches the client; it only gives
  // the message a status.
  if (GSocket* socket = soup_server_message_get_socket(msg))
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
  soup_server_message_set_status(msg, 500, nullptr);
}

// Keeps a paused message and what is needed to answer it after a delay.
struct DelayedRequest {
  // Used by the timer callback to call dispatchApi.
  ApiServer* server;
  // Held with an extra reference until the timeout's destroy notify drops it.
  SoupServerMessage* msg;
  // Copies, because the path and query passed to handleApi belong to a callback that has returned
  // before the timer fires.
  std::string endpoint;
  std::map<std::string, std::string> query;
  // Kept so the destroy notify can disconnect the "disconnected" handler before releasing the
  // message.
  gulong disconnectHandler = 0;
  // Set by the "disconnected" signal; the timer then skips the reply entirely.
  bool disconnected = false;
};

}  // namespace

// Both handlers are registered with a null path, so they see every request; `this` is their user
// data, so the server must be disconnected before this object goes away.
ApiServer::ApiServer(ServerContext& context, GTlsCertificate* certificate)
    : context_(context),
      server_(soup_server_new("tls-certificate", certificate, "server-header", "pennalo-devserver",
                              nullptr)) {
  // Early handlers run once the headers are in and before the body is read.
  soup_server_add_early_handler(server_, nullptr, &ApiServer::onEarlyRequest, this, nullptr);
  soup_server_add_handler(server_, nullptr, &ApiServer::onRequest, this, nullptr);
  connectRequestLog(server_, context_, "api");
}

// Stops listening first so no callback can reach this object afterwards.
ApiServer::~ApiServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

unsigned ApiServer::listen(unsigned port) { return listenOnLoopbackHttps(server_, port); }

void ApiServer::onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                               gpointer self) {
  auto* server = static_cast<ApiServer*>(self);
  // Only the exact crash envelope path gets kMaxEnvelopeBytes; admin, site and API paths all get
  // 64 KiB. For example, Content-Length 70000 on an API path is answered 413 at once.
  std::size_t limit = server->context_.crashEnvelopePath == path ? kMaxEnvelopeBytes : kMaxApiBody;
  goffset length =
      soup_message_headers_get_content_length(soup_server_message_get_request_headers(msg));
  if (length > goffset(limit)) {
    // A reply set here is sent without reading the body; Connection: close keeps the unread body
    // bytes from being taken as the next request.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                 "close");
    replyJson(msg, 413, {{"error", "Anfrage zu groß."}});
  }
}

void ApiServer::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                          gpointer self) {
  auto* server = static_cast<ApiServer*>(self);
  Query params;
  // A key with a null value is stored as an empty string.
  if (query != nullptr) {
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, query);
    while (g_hash_table_iter_next(&it, &key, &value))
      params[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
  }
  // Only std::exception is caught; it becomes a 500 and a stderr line naming the path.
  try {
    server->handle(msg, path, params);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pennalo-devserver: internal error on %s: %s\n", path, e.what());
    replyJson(msg, 500, {{"error", "Interner Serverfehler."}});
  }
}

void ApiServer::handle(SoupServerMessage* msg, const std::string& path, const Query& query) {
  // Needs neither client key nor token and reports the configured API base URL and Moodle origin.
  if (path == "/__ready") {
    if (!isMethod(msg, "GET")) return replyMethodNotAllowed(msg, "GET");
    replyJson(msg, 200,
              {{"server", "pennalo-devserver"},
               {"apiBaseUrl", context_.apiOrigin + context_.apiBasePath},
               {"moodleUrl", context_.moodleOrigin}});
  } else if (path.starts_with("/__admin/")) {
    handleAdmin(msg, path);
  } else if (path == context_.crashEnvelopePath) {
    handleEnvelope(context_, msg);
  } else if (path == "/site" || path.starts_with("/site/")) {
    // "/site" passes "" and "/site/x" passes "/x"; "/sitemap" matches neither test and gets 404.
    handleSite(context_, msg, path.substr(std::strlen("/site")));
  } else if (path.starts_with(context_.apiBasePath + "/")) {
    // Catches bodies whose length was not declared in the headers.
    if (requestBody(msg).size() > kMaxApiBody) {
      replyJson(msg, 413, {{"error", "Anfrage zu groß."}});
      return;
    }
    // The endpoint keeps its leading slash: with base "/api/v3", "/api/v3/termine" becomes
    // "/termine", the form used in the route table.
    handleApi(msg, path.substr(context_.apiBasePath.size()), query);
  } else {
    replyNotFound(msg);
  }
}

void ApiServer::handleAdmin(SoupServerMessage* msg, const std::string& path) {
  // Every admin path, including unknown ones, is refused before it is looked at.
  if (!fromLoopback(msg)) {
    replyJson(msg, 403, {{"error", "Nur über Loopback erreichbar."}});
    return;
  }
  if (path == "/__admin/vertretungsplan") return handlePlanAdmin(msg);
  if (path == "/__admin/requests") {
    // DELETE clears and then falls through to reply with the now empty counts; GET only replies.
    if (isMethod(msg, "DELETE"))
      context_.requestCounts.clear();
    else if (!isMethod(msg, "GET"))
      return replyMethodNotAllowed(msg, "GET, DELETE");
    replyJson(msg, 200, context_.requestCounts.toJson());
    return;
  }
  if (path != "/__admin/fault") return replyNotFound(msg);
  if (isMethod(msg, "GET")) {
    replyJson(msg, 200, context_.faults.toJson());
  } else if (isMethod(msg, "DELETE")) {
    context_.faults.clear();
    replyJson(msg, 200, context_.faults.toJson());
  } else if (isMethod(msg, "POST")) {
    // Invalid JSON does not throw here but yields a discarded value that goes to
    // FaultRule::fromJson; only std::invalid_argument turns into 400, and anything else reaches
    // the 500 in onRequest.
    Json body = Json::parse(requestBody(msg), nullptr, /*allow_exceptions=*/false);
    try {
      context_.faults.add(FaultRule::fromJson(body));
    } catch (const std::invalid_argument& e) {
      replyJson(msg, 400, {{"error", e.what()}});
      return;
    }
    replyJson(msg, 200, context_.faults.toJson());
  } else {
    replyMethodNotAllowed(msg, "GET, POST, DELETE");
  }
}

void ApiServer::handlePlanAdmin(SoupServerMessage* msg) {
  if (isMethod(msg, "GET")) {
    replyJson(msg, 200, context_.planChanges.toJson());
  } else if (isMethod(msg, "DELETE")) {
    context_.planChanges.clear();
    replyJson(msg, 200, context_.planChanges.toJson());
  } else if (isMethod(msg, "POST")) {
    Json body = Json::parse(requestBody(msg), nullptr, /*allow_exceptions=*/false);
    try {
      // The username is checked only when present as a string; an unknown one gives 400, and a
      // body without it goes to add unchanged.
      if (body.is_object() && body.contains("username") && body["username"].is_string() &&
          findAccount(body["username"].get<std::string>()) == nullptr)
        throw std::invalid_argument("unknown \"username\"");
      context_.planChanges.add(body);
    } catch (const std::invalid_argument& e) {
      replyJson(msg, 400, {{"error", e.what()}});
      return;
    }
    replyJson(msg, 200, context_.planChanges.toJson());
  } else {
    replyMethodNotAllowed(msg, "GET, POST, DELETE");
  }
}

void ApiServer::handleApi(SoupServerMessage* msg, const std::string& endpoint, const Query& query) {
  // Counting happens before faults, the client key and the route lookup, so delayed, dropped,
  // rejected and unknown endpoints are all counted.
  context_.requestCounts.count(endpoint);
  int delay = context_.faults.takeDelay(endpoint);
  // A delay of zero or less is answered within this callback.
  if (delay <= 0) {
    dispatchApi(msg, endpoint, query);
    return;
  }
  // Owned by the timeout source and freed only in its destroy notify.
  auto* pending = new DelayedRequest{this, msg, endpoint, query};
  g_object_ref(msg);
  pending->disconnectHandler = g_signal_connect_swapped(
      msg, "disconnected",
      G_CALLBACK(+[](gpointer data) { static_cast<DelayedRequest*>(data)->disconnected = true; }),
      pending);
  // Pausing keeps libsoup from completing the message when this handler returns without a status.
  soup_server_message_pause(msg);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(delay),
      [](gpointer data) -> gboolean {
        auto* p = static_cast<DelayedRequest*>(data);
        // After a disconnect there is neither a reply nor an unpause; removing the source runs the
        // destroy notify, which cleans up.
        if (p->disconnected) return G_SOURCE_REMOVE;
        // The try in onRequest has already returned, so exceptions must be caught here.
        try {
          p->server->dispatchApi(p->msg, p->endpoint, p->query);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "pennalo-devserver: internal error: %s\n", e.what());
          replyJson(p->msg, 500, {{"error", "Interner Serverfehler."}});
        }
        // Unpausing after the reply is set lets libsoup send it.
        soup_server_message_unpause(p->msg);
        return G_SOURCE_REMOVE;
      },
      pending,
      [](gpointer data) {
        auto* p = static_cast<DelayedRequest*>(data);
        // The handler is disconnected before the last reference is dropped, so the signal cannot
        // touch freed data.
        g_signal_handler_disconnect(p->msg, p->disconnectHandler);
        g_object_unref(p->msg);
        delete p;
      });
}

void ApiServer::dispatchApi(SoupServerMessage* msg, const std::string& endpoint,
                            const Query& query) {
  // Reply faults are applied before the thumbnail and client-key checks, so a rule can hit any
  // endpoint, even one without a route.
  if (auto fault = context_.faults.takeReplyFault(endpoint)) {
    switch (fault->kind) {
      case FaultRule::Kind::kStatus:
        replyBytes(msg, fault->status, fault->contentType.c_str(), fault->body);
        return;
      case FaultRule::Kind::kMalformedJson:
        // Status 200 with cut-off JSON.
        replyBytes(msg, 200, "application/json; charset=utf-8", "{\"broken\": [1, 2,");
        return;
      case FaultRule::Kind::kDrop:
        dropConnection(msg);
        return;
      case FaultRule::Kind::kDelay:
      // These kinds act through takeDelay and takeRejectedToken; here they fall through to normal
      // handling.
      case FaultRule::Kind::kRejectToken:
        break;
    }
  }

  // Thumbnails are plain pictures, fetched without the app's headers.
  if (endpoint.starts_with(kThumbnailPrefix)) {
    // HEAD is accepted as well, but a 405 advertises only GET.
    if (!isMethod(msg, "GET") && !isMethod(msg, "HEAD")) return replyMethodNotAllowed(msg, "GET");
    moodleThumbnail(msg, endpoint.substr(std::strlen(kThumbnailPrefix)));
    return;
  }

  auto key = requestHeader(msg, "PNA");
  // A missing PNA header and a wrong one both get 403.
  if (!key || !constantTimeEquals(*key, context_.clientKey)) {
    replyJson(msg, 403, {{"error", "Unbekannter Client."}});
    return;
  }

  // One table decides everything about an endpoint: its method, whether it
  // needs a signed-in account (the handler then gets its user name), and the
  // handler.
  using Handler =
      void (*)(ApiServer&, SoupServerMessage*, const std::string& username, const Query& query);
  struct Route {
    const char* method;
    const char* path;
    bool signedIn;
    Handler handler;
  };
  using M = SoupServerMessage*;
  using U = const std::string&;
  using Q = const Query&;
  // The lookup below keeps the last row with an equal path; each path appears once, so each
  // endpoint has exactly one method.
  static const Route kRoutes[] = {
      {"POST", "/user/register", false, [](ApiServer& s, M m, U, Q) { s.userRegister(m); }},
      {"POST", "/user/migrate", false, [](ApiServer& s, M m, U, Q) { s.userMigrate(m); }},
      {"POST", "/user/untis/login", false, [](ApiServer& s, M m, U, Q) { s.untisLogin(m); }},
      {"GET", "/user/login", true, [](ApiServer& s, M m, U u, Q) { s.userLogin(m, u); }},
      {"GET", "/stundenplan", true, [](ApiServer& s, M m, U u, Q) { s.timetable(m, u); }},
      {"GET", "/stundenplan/pdf", true,
       [](ApiServer& s, M m, U u, Q q) { s.timetablePdf(m, u, q); }},
      {"GET", "/vertretungsplan", true,
       [](ApiServer& s, M m, U u, Q) { s.substitutionPlan(m, u); }},
      {"GET", "/termine", true, [](ApiServer& s, M m, U u, Q) { s.events(m, u); }},
      {"GET", "/moodle/courses", true, [](ApiServer& s, M m, U u, Q) { s.moodleCourses(m, u); }},
      {"POST", "/moodle/login", true, [](ApiServer& s, M m, U u, Q) { s.moodleLogin(m, u); }},
      {"GET", "/moodle/cookie", true, [](ApiServer& s, M m, U u, Q) { s.moodleCookie(m, u); }},
      {"GET", "/moodle/avatar", true, [](ApiServer& s, M m, U u, Q) { s.moodleAvatar(m, u); }},
  };
  const Route* route = nullptr;
  for (const Route& r : kRoutes)
    if (endpoint == r.path) route = &r;
  // Unknown endpoints get 404 only after passing the client key; a wrong method gets 405 naming
  // the route's method.
  if (route == nullptr) return replyNotFound(msg);
  if (!isMethod(msg, route->method)) return replyMethodNotAllowed(msg, route->method);

  std::optional<std::string> username;
  if (route->signedIn) {
    username = authenticate(msg, endpoint);
    // authenticate has already sent 401.
    if (!username) return;
  }
  // Routes without sign-in get an empty user name.
  route->handler(*this, msg, username.value_or(""), query);
}

std::optional<std::string> ApiServer::authenticate(SoupServerMessage* msg,
                                                   const std::string& endpoint) {
  std::string token;
  if (auto header = requestHeader(msg, "Authorization")) {
    // The scheme is matched without regard to case: "bearer abc" gives "abc". Everything after the
    // seven characters is the token.
    if (g_ascii_strncasecmp(header->c_str(), "Bearer ", 7) == 0) token = header->substr(7);
  }
  std::optional<std::string> username;
  // A fault rejection is asked for only when a token is present, and a rejected token is treated
  // like an unknown one.
  if (!token.empty() && !context_.faults.takeRejectedToken(endpoint, token))
    username = context_.store.usernameForToken(token);
  // The token must map to a user who is still a demo account; otherwise 401.
  if (!username || findAccount(*username) == nullptr) {
    replyUnauthenticated(msg);
    return std::nullopt;
  }
  return username;
}

void ApiServer::userRegister(SoupServerMessage* msg) {
  auto body = parseStringObject(requestBody(msg), {"username", "password"});
  if (!body) return replyBadRequest(msg);
  std::string username = (*body)["username"];
  const DemoAccount* account = findAccount(username);
  // An unknown user and a wrong password get the same reply.
  if (account == nullptr ||
      !constantTimeEquals((*body)["password"].get<std::string>(), account->password))
    return replyUnknownCredentials(msg);
  // Every successful registration issues a token; the two flags tell the app which links are still
  // missing.
  std::string token = context_.store.issueToken(username);
  replyJson(msg, 200,
            {{"token", token},
             {"moodleRequired", !context_.store.moodleLinked(username)},
             {"untisRequired", !context_.store.untisLinked(username)}});
}

void ApiServer::userMigrate(SoupServerMessage* msg) {
  auto body = parseStringObject(requestBody(msg), {"token"});
  if (!body) return replyBadRequest(msg);
  const DemoAccount* account = accountForLegacyToken((*body)["token"].get<std::string>());
  // An unknown or expired legacy token is answered with 200, as the app expects.
  if (account == nullptr) return replyJson(msg, 200, {{"message", "Unauthenticated."}});
  std::string token = context_.store.issueToken(account->username);
  replyJson(msg, 200, {{"username", account->username}, {"token", token}});
}

void ApiServer::untisLogin(SoupServerMessage* msg) {
  auto body = parseStringObject(requestBody(msg), {"username", "password"});
  if (!body) return replyBadRequest(msg);
  // The Untis sign-in carries no token of its own: the account is the one
  // named in the body.
  const DemoAccount* account = findAccount((*body)["username"].get<std::string>());
  // Failure still answers 200, with success false; only success sets the Untis link.
  bool ok = account != nullptr &&
            constantTimeEquals((*body)["password"].get<std::string>(), account->untisPassword);
  if (ok) context_.store.setUntisLinked(account->username);
  replyJson(msg, 200, {{"success", ok}});
}

void ApiServer::userLogin(SoupServerMessage* msg, const std::string& username) {
  // The dereference relies on authenticate having found the account.
  replyJson(msg, 200,
            accountJson(*findAccount(username), !context_.store.untisLinked(username),
                        context_.calendar));
}

void ApiServer::timetable(SoupServerMessage* msg, const std::string& username) {
  // Without stored Untis credentials the server cannot read the timetable.
  if (!context_.store.untisLinked(username)) return replyUnknownCredentials(msg);
  replyJson(msg, 200, timetableJson(*findAccount(username), context_.calendar));
}

void ApiServer::timetablePdf(SoupServerMessage* msg, const std::string& username,
                             const Query& query) {
  if (!context_.store.untisLinked(username)) return replyUnknownCredentials(msg);
  // Only the exact value "true" counts: "?dark=1" or a bare "?dark" is false.
  auto flag = [&](const char* name) {
    auto it = query.find(name);
    return it != query.end() && it->second == "true";
  };
  std::string pdf =
      devserver::timetablePdf(*findAccount(username), context_.calendar, flag("dark"));
  // The base64 form is sent as plain text without a Content-Disposition header.
  if (flag("base64"))
    return replyBytes(msg, 200, "text/plain; charset=us-ascii", base64Encode(pdf));
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Disposition",
                               "inline; filename=\"Stundenplan.pdf\"");
  replyBytes(msg, 200, "application/pdf", pdf);
}

void ApiServer::substitutionPlan(SoupServerMessage* msg, const std::string& username) {
  const DemoAccount& account = *findAccount(username);
  Json plan = substitutionPlanJson(account, context_.calendar);
  // Changes posted to /__admin/vertretungsplan are applied to the generated plan for this user and
  // class before it is sent.
  context_.planChanges.apply(username, account.className, plan);
  replyJson(msg, 200, plan);
}

void ApiServer::events(SoupServerMessage* msg, const std::string& username) {
  replyJson(msg, 200, eventsJson(*findAccount(username), context_.calendar));
}

void ApiServer::moodleCourses(SoupServerMessage* msg, const std::string& username) {
  // Unlinked Moodle gives 403 with missing_moodle_credentials, unlike Untis, which gives 401.
  if (!context_.store.moodleLinked(username)) return replyMissingMoodleCredentials(msg);
  replyJson(msg, 200,
            coursesJson(*findAccount(username), context_.calendar, context_.moodleOrigin));
}

void ApiServer::moodleLogin(SoupServerMessage* msg, const std::string& username) {
  auto body = parseStringObject(requestBody(msg), {"username", "password"});
  if (!body) return replyBadRequest(msg);
  const DemoAccount* account = findAccount(username);
  // The Moodle user name is the account's own.
  if ((*body)["username"].get<std::string>() != username ||
      !constantTimeEquals((*body)["password"].get<std::string>(), account->moodlePassword))
    return replyUnknownCredentials(msg);
  // Linking makes the courses, cookie and avatar endpoints answer.
  context_.store.setMoodleLinked(username);
  replyJson(msg, 200, {{"success", true}});
}

void ApiServer::moodleCookie(SoupServerMessage* msg, const std::string& username) {
  if (!context_.store.moodleLinked(username)) return replyMissingMoodleCredentials(msg);
  // A new session is issued on every call.
  replyJson(msg, 200, {{"cookie", context_.store.issueMoodleSession(username)}});
}

void ApiServer::moodleAvatar(SoupServerMessage* msg, const std::string& username) {
  if (!context_.store.moodleLinked(username)) return replyMissingMoodleCredentials(msg);
  // The picture goes base64 inside JSON, unlike thumbnails, which are sent as raw image/png.
  replyJson(msg, 200, {{"avatar", base64Encode(avatarPng(*findAccount(username), 128))}});
}

void ApiServer::moodleThumbnail(SoupServerMessage* msg, const std::string& file) {
  // "<decimal id>.png" and nothing else.
  std::size_t digits = file.find_first_not_of("0123456789");
  // "42.png" gives digits 2 and passes; "abc.png" gives 0 and "42" gives npos, both 404. At most
  // nine digits keeps std::stoi within int range.
  if (digits == 0 || digits > 9 || file.substr(digits) != ".png") return replyNotFound(msg);
  const Course* course = findCourse(std::stoi(file.substr(0, digits)));
  if (course == nullptr) return replyNotFound(msg);
  replyBytes(msg, 200, "image/png", coursePicturePng(*course, 290, 165));
}

}  // namespace pennalo::devserver
