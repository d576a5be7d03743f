#include "moodle_site.h"

#include <cstring>
#include <stdexcept>

#include "demo_data.h"
#include "drawing.h"

namespace pennalo::devserver {
namespace {

constexpr const char* kLoginPath = "/moodle/login/index.php";
// The only body the site takes is the login form.
constexpr goffset kMaxBody = 16 * 1024;

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         htmlEscape(title) +
         " | Moodle KoGy</title><style>body{font-family:sans-serif;margin:0;color:#1d2125}"
         "header{background:#F98012;color:#fff;padding:.8em 1.2em;font-weight:bold}"
         "main{padding:1em 1.2em;max-width:52em}a{color:#0f6cbf}.card{border:1px solid #dee2e6;"
         "border-radius:8px;padding:.8em 1em;margin:.6em 0}.bar{height:8px;background:#e9ecef;"
         "border-radius:4px}.bar span{display:block;height:8px;border-radius:4px}</style></head>"
         "<body><header>Moodle – Korvin-Gymnasium</header><main><h1>" +
         htmlEscape(title) + "</h1>" + body + "</main></body></html>\n";
}

void redirectToLogin(SoupServerMessage* msg) {
  soup_server_message_set_redirect(msg, 303, kLoginPath);
}

// Builds the login page. A non-empty `error` is shown escaped above the form, and the form posts
// back to the login path.
std::string loginForm(const std::string& error) {
  std::string body;
  if (!error.empty()) body += "<p style=\"color:#ca3120\">" + htmlEscape(error) + "</p>";
  body +=
      "<form method=\"post\" action=\"/moodle/login/index.php\">"
      "<p><label>Anmeldename<br><input name=\"username\" autocomplete=\"username\"></label></p>"
      "<p><label>Kennwort<br><input name=\"password\" type=\"password\" "
      "autocomplete=\"current-password\"></label></p><p><button type=\"submit\">Login</button></p>"
      "</form>";
  return page("Anmelden", body);
}

// For a course with shortName "M7" this gives "Arbeitsblatt_M7.pdf" or "Hinweise_M7.txt". handle
// compares requested names against exactly these strings, so changing them changes which download
// URLs work.
std::string fileName(const Course& course, bool pdf) {
  return (pdf ? "Arbeitsblatt_" : "Hinweise_") + course.shortName + (pdf ? ".pdf" : ".txt");
}

// For example, course id 12 with the PDF gives "/moodle/pluginfile.php/12/Arbeitsblatt_M7.pdf",
// which handle splits up again after stripping "/moodle".
std::string fileUrl(const Course& course, bool pdf) {
  return "/moodle/pluginfile.php/" + std::to_string(course.id) + "/" + fileName(course, pdf);
}

// Searches only the signed-in account's own courses, so a course id that belongs to another
// account resolves to nullptr, the same as an unknown id.
const Course* courseOf(const DemoAccount& account, int id) {
  for (const Course& c : account.courses)
    if (c.id == id) return &c;
  return nullptr;
}

// Uses progress as a percentage for both the bar width and the label: 40 gives width:40% and "40%
// abgeschlossen". The colour is escaped because it lands inside a style attribute.
std::string progressBar(const Course& c) {
  return "<div class=\"bar\"><span style=\"width:" + std::to_string(c.progress) +
         "%;background:" + htmlEscape(c.colorHex) + "\"></span></div><small>" +
         std::to_string(c.progress) + "% abgeschlossen</small>";
}

// Sets Content-Disposition so the reply is saved as `name` instead of being shown inline.
void sendFile(SoupServerMessage* msg, const std::string& name, const char* type,
              const std::string& bytes) {
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Disposition",
                               ("attachment; filename=\"" + name + "\"").c_str());
  replyBytes(msg, 200, type, bytes);
}

}  // namespace

MoodleSite::MoodleSite(ServerContext& context, GTlsCertificate* certificate)
    : context_(context),
      server_(soup_server_new("tls-certificate", certificate, "server-header", "moodle-standin",
                              nullptr)) {
  // The early handler runs once the request headers have arrived, before the body is read, so
  // oversized uploads can be refused early. The regular handler is registered with a null path, so
  // it takes every path.
  soup_server_add_early_handler(server_, nullptr, &MoodleSite::onEarlyRequest, this, nullptr);
  soup_server_add_handler(server_, nullptr, &MoodleSite::onRequest, this, nullptr);
  connectRequestLog(server_, context_, "moodle");
}

// When the announced Content-Length exceeds kMaxBody, this replies 413 and asks for the connection
// to be closed.
void MoodleSite::onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                                gpointer) {
  if (soup_message_headers_get_content_length(soup_server_message_get_request_headers(msg)) >
      kMaxBody) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                 "close");
    replyHtml(msg, 413, page("Fehler", "<p>Anfrage zu groß.</p>"));
  }
}

// Disconnects the server's listeners before dropping the reference taken in the constructor.
MoodleSite::~MoodleSite() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

unsigned MoodleSite::listen(unsigned port) { return listenOnLoopbackHttps(server_, port); }

void MoodleSite::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                           gpointer self) {
  // Copies the query table into a map so that handle does not work on the GHashTable. A key
  // without a value becomes an empty string.
  std::map<std::string, std::string> params;
  if (query != nullptr) {
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, query);
    while (g_hash_table_iter_next(&it, &key, &value))
      params[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
  }
  // An exception from handle is logged with the path only, never the query or body, and is turned
  // into a 500 page instead of propagating into libsoup.
  try {
    static_cast<MoodleSite*>(self)->handle(msg, path, params);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pennalo-devserver: internal error on %s: %s\n", path, e.what());
    replyHtml(msg, 500, page("Fehler", "<p>Interner Fehler.</p>"));
  }
}

// Walks the Cookie header pair by pair and trims leading spaces from each pair. It returns the
// user of the first MoodleSession value that the store knows and whose account exists in the demo
// data. A stale MoodleSession earlier in the header does not stop the search. A missing header, no
// match, or only unknown sessions give nullopt.
std::optional<std::string> MoodleSite::sessionUser(SoupServerMessage* msg) const {
  auto header = requestHeader(msg, "Cookie");
  if (!header) return std::nullopt;
  // "a=1; MoodleSession=xyz; b=2"
  std::size_t pos = 0;
  while (pos < header->size()) {
    std::size_t end = header->find(';', pos);
    if (end == std::string::npos) end = header->size();
    std::string pair = header->substr(pos, end - pos);
    pair.erase(0, pair.find_first_not_of(' '));
    const std::string name = "MoodleSession=";
    if (pair.starts_with(name)) {
      auto user = context_.store.usernameForMoodleSession(pair.substr(name.size()));
      if (user && findAccount(*user) != nullptr) return user;
    }
    pos = end + 1;
  }
  return std::nullopt;
}

// Decodes the urlencoded form and checks the password against the account's Moodle password. On
// success it issues a session in the store and redirects with 303 to the course overview. Wrong or
// missing credentials show the form again with an error, at status 200.
void MoodleSite::login(SoupServerMessage* msg) {
  std::string body = requestBody(msg);
  // The early handler checked only the announced length; this line checks the body that was
  // actually read.
  if (body.size() > std::size_t(kMaxBody)) return replyHtml(msg, 413, page("Fehler", ""));
  GHashTable* form = soup_form_decode(body.c_str());
  auto field = [&](const char* name) {
    const char* v = static_cast<const char*>(g_hash_table_lookup(form, name));
    return std::string(v ? v : "");
  };
  std::string username = field("username"), password = field("password");
  g_hash_table_unref(form);
  const DemoAccount* account = findAccount(username);
  // An unknown username and a wrong password produce the same message, and the password comparison
  // uses constantTimeEquals.
  if (account == nullptr || !constantTimeEquals(password, account->moodlePassword)) {
    replyHtml(msg, 200, loginForm("Ungültige Anmeldedaten. Versuchen Sie es noch einmal!"));
    return;
  }
  std::string cookie =
      "MoodleSession=" + context_.store.issueMoodleSession(username) + "; path=/; Secure; HttpOnly";
  soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                              cookie.c_str());
  soup_server_message_set_redirect(msg, 303, "/moodle/my/courses.php");
}

void MoodleSite::handle(SoupServerMessage* msg, std::string path,
                        const std::map<std::string, std::string>& query) {
  // Prefixed and bare paths reach the same pages: "/moodle" becomes "/", "/moodle/my/courses.php"
  // becomes "/my/courses.php", and "/my/courses.php" stays as it is.
  if (path == "/moodle") path = "/";
  if (path.starts_with("/moodle/")) path.erase(0, std::strlen("/moodle"));
  const bool isGet = std::strcmp(soup_server_message_get_method(msg), "GET") == 0 ||
                     std::strcmp(soup_server_message_get_method(msg), "HEAD") == 0;
  const bool isPost = std::strcmp(soup_server_message_get_method(msg), "POST") == 0;

  // The login path is the only one handled before the session check, so it works while signed out.
  // A visitor who already has a valid session is sent on to the course overview.
  if (path == "/login/index.php") {
    if (isPost) return login(msg);
    if (!isGet) return replyHtml(msg, 405, page("Fehler", ""));
    if (sessionUser(msg))
      return soup_server_message_set_redirect(msg, 303, "/moodle/my/courses.php");
    return replyHtml(msg, 200, loginForm(""));
  }
  // The remaining pages accept only GET and HEAD. Any other method gets 405 before the session is
  // even looked at.
  if (!isGet) return replyHtml(msg, 405, page("Fehler", "<p>Methode nicht erlaubt.</p>"));
  std::optional<std::string> username = sessionUser(msg);
  if (!username) return redirectToLogin(msg);
  // Dereferencing here is valid because sessionUser returns a name only after findAccount has
  // found that account.
  const DemoAccount& account = *findAccount(*username);

  if (path == "/" || path == "/my/" || path == "/my/index.php") {
    return soup_server_message_set_redirect(msg, 303, "/moodle/my/courses.php");
  }
  if (path == "/my/courses.php") {
    std::string body = "<p>Angemeldet als " + htmlEscape(account.name) + "</p>";
    for (const Course& c : account.courses) {
      body += "<div class=\"card\"><a href=\"/moodle/course/view.php?id=" + std::to_string(c.id) +
              "\">" + htmlEscape(c.fullName) + "</a>" + progressBar(c) + "</div>";
    }
    if (account.courses.empty()) body += "<p>Sie sind in keinem Kurs eingeschrieben.</p>";
    return replyHtml(msg, 200, page("Meine Kurse", body));
  }
  // The id must be 1 to 8 decimal digits, which keeps std::stoi within int range. A missing, empty
  // or non-numeric id stays 0 and, unless a course has id 0, leads to the 404 page. So does the id
  // of a course the account is not enrolled in.
  if (path == "/course/view.php") {
    auto it = query.find("id");
    int id = 0;
    if (it != query.end() && !it->second.empty() &&
        it->second.find_first_not_of("0123456789") == std::string::npos && it->second.size() < 9)
      id = std::stoi(it->second);
    const Course* course = courseOf(account, id);
    if (course == nullptr)
      return replyHtml(
          msg, 404,
          page("Kurs nicht gefunden", "<p>Sie sind in diesem Kurs nicht eingeschrieben.</p>"));
    std::string externalLink = context_.apiOrigin;
    if (std::size_t at = externalLink.find("127.0.0.1"); at != std::string::npos)
      externalLink.replace(at, std::strlen("127.0.0.1"), "localhost");
    externalLink += "/site/dateien/schulordnung.pdf";
    std::string body =
        "<p>Angemeldet als " + htmlEscape(account.name) + "</p>" + progressBar(*course) +
        "<div class=\"card\"><h2>Allgemeines</h2><p>Willkommen im Kurs " +
        htmlEscape(course->fullName) + "!</p><ul><li><a href=\"" + fileUrl(*course, true) + "\">" +
        fileName(*course, true) + "</a></li><li><a href=\"" + fileUrl(*course, false) + "\">" +
        fileName(*course, false) + "</a></li><li><a href=\"" + htmlEscape(externalLink) +
        "\">Schulordnung (externer Link)</a></li></ul></div>"
        "<div class=\"card\"><h2>Thema 1</h2><p>Bitte bearbeitet das Arbeitsblatt bis zur "
        "nächsten Stunde.</p></div>";
    return replyHtml(msg, 200, page(course->fullName, body));
  }
  // Traced: "/pluginfile.php/12/Arbeitsblatt_M7.pdf" splits into idText "12" and name
  // "Arbeitsblatt_M7.pdf". Without a slash after the id, the course stays null and the name is
  // empty. Only the two names that fileName gives for an enrolled course are served; any other
  // name gets 404.
  if (path.starts_with("/pluginfile.php/")) {
    std::string rest = path.substr(std::strlen("/pluginfile.php/"));
    std::size_t slash = rest.find('/');
    std::string idText = rest.substr(0, slash);
    const Course* course = nullptr;
    if (slash != std::string::npos && !idText.empty() && idText.size() < 9 &&
        idText.find_first_not_of("0123456789") == std::string::npos)
      course = courseOf(account, std::stoi(idText));
    std::string name = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (course != nullptr && name == fileName(*course, true)) {
      return sendFile(msg, name, "application/pdf",
                      documentPdf("Arbeitsblatt – " + course->fullName,
                                  {"Aufgabe 1: Fasse die letzte Stunde in eigenen Worten zusammen.",
                                   "Aufgabe 2: Bearbeite die Übungen im Buch auf Seite 42.",
                                   "Aufgabe 3: Notiere Fragen für die nächste Stunde."}));
    }
    if (course != nullptr && name == fileName(*course, false)) {
      return sendFile(msg, name, "text/plain; charset=utf-8",
                      "Hinweise zum Kurs " + course->fullName +
                          "\n\nDie Materialien stehen jeweils nach der Stunde hier bereit.\n"
                          "Bei Fragen meldet euch über das Forum.\n");
    }
    return replyHtml(msg, 404, page("Datei nicht gefunden", ""));
  }
  replyHtml(msg, 404, page("Seite nicht gefunden", ""));
}

}  // namespace pennalo::devserver
