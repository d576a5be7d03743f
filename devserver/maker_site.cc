/*
 * Serves the public pages under /site/ on the API port by comparing the subpath after "/site" with
 * a fixed list of exact strings, one branch per page; anything unmatched gets a 404 page. HTML
 * replies wrap a title and a body fragment in one shared template. Pictures and the PDF are drawn
 * on each request by the drawing helpers, and the two videos are read from the data directory when
 * they exist. Only GET and HEAD are served, and the handler keeps no state of its own between
 * requests.
 */
#include "maker_site.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "drawing.h"

namespace pennalo::devserver {
namespace {

// Wraps an HTML fragment in the shared template. The title is escaped both in <title> and in <h1>,
// but the body is inserted as it is, so callers pass markup they have built themselves.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         htmlEscape(title) +
         "</title><style>body{font-family:Inter,sans-serif;max-width:46em;margin:2em auto;"
         "padding:0 1em;line-height:1.5;color:#222}h1{color:#2B3A55}a{color:#F98012}"
         "footer{margin-top:3em;color:#777;font-size:.9em}</style></head><body><h1>" +
         htmlEscape(title) + "</h1>" + body +
         "<footer>Demo-Seite des Pennalo-Entwicklungsservers. Alle Inhalte sind "
         "Beispieltexte.</footer></body></html>\n";
}

const char* kPrivacy =
    "<p>Pennalo verarbeitet nur die Daten, die für den Schulalltag nötig sind: deinen "
    "Intranet-Benutzernamen, deinen Stundenplan, den Vertretungsplan, Termine und deine "
    "Moodle-Kurse.</p><p>Deine Passwörter werden nur verwendet, um dich bei den Systemen der "
    "Schule anzumelden. Auf deinem Gerät speichert Pennalo dein Konto und die zuletzt "
    "geladenen Daten, damit die App auch ohne Verbindung startet.</p><p>Absturzberichte "
    "enthalten keine Passwörter, Tokens oder Cookies.</p>";

const char* kTerms =
    "<p>Pennalo ist ein Angebot für die Schülerinnen und Schüler des Korvin-Gymnasiums. Die "
    "angezeigten Daten stammen aus den Systemen der Schule und werden ohne Gewähr "
    "angezeigt.</p><p>Bitte verwende die App nur mit deinem eigenen Konto.</p>";

// Reads the whole file in binary mode into `out`. It returns false only when the file cannot be
// opened, and in that case `out` is left untouched.
bool readFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return true;
}

}  // namespace

void handleSite(const ServerContext& context, SoupServerMessage* msg, const std::string& subpath) {
  const char* method = soup_server_message_get_method(msg);
  // Any other method gets 405 with an Allow header that names the two accepted methods.
  if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow",
                                 "GET, HEAD");
    replyHtml(msg, 405, page("Methode nicht erlaubt", ""));
    return;
  }
  // A request for exactly "/site" arrives with an empty subpath and is sent on permanently to
  // "/site/", which the next branch serves as the index page.
  if (subpath.empty()) {
    soup_server_message_set_redirect(msg, 301, "/site/");
    return;
  }
  if (subpath == "/" || subpath == "/index.html") {
    replyHtml(msg, 200,
              page("Pennalo",
                   "<p>Die Schul-App für das Korvin-Gymnasium.</p><ul>"
                   "<li><a href=\"/site/datenschutz\">Datenschutzerklärung</a></li>"
                   "<li><a href=\"/site/nutzungsbedingungen\">Nutzungsbedingungen</a>"
                   "</li></ul><p><img src=\"/site/kontakt.png\" width=\"96\" "
                   "alt=\"Kontaktbild\"></p>"));
  } else if (subpath == "/datenschutz" || subpath == "/pennalo/datenschutz.html") {
    replyHtml(msg, 200, page("Datenschutzerklärung", kPrivacy));
  } else if (subpath == "/nutzungsbedingungen" || subpath == "/pennalo/nutzungsbedingungen.html") {
    replyHtml(msg, 200, page("Nutzungsbedingungen", kTerms));
  } else if (subpath == "/kontakt.png") {
    replyBytes(msg, 200, "image/png", contactPicturePng(256));
  } else if (subpath == "/moodle.png") {
    replyBytes(msg, 200, "image/png", bannerPng("Moodle", "#F98012", 900, 300));
  } else if (subpath == "/dateien/schulordnung.pdf") {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg),
                                 "Content-Disposition",
                                 "attachment; filename=\"Schulordnung.pdf\"");
    replyBytes(msg, 200, "application/pdf",
               documentPdf("Schulordnung des Korvin-Gymnasiums",
                           {"§ 1 Alle gehen freundlich und respektvoll miteinander um.",
                            "§ 2 Der Unterricht beginnt pünktlich um 07:55 Uhr.",
                            "§ 3 Handys bleiben im Unterricht ausgeschaltet, es sei denn, die "
                            "Lehrkraft erlaubt ihre Nutzung."}));
  } else if (subpath == "/videos/quark-quark.ogv" || subpath == "/videos/anselm-korvin.ogv") {
    // Only the two literal names matched above reach this branch, so the file name taken after
    // "/videos/" is always one of them, looked up in <data-dir>/videos. A missing file, such as
    // when the build produced no videos, gives a 404 page instead of an error.
    std::string bytes;
    if (!readFile(context.dataDirectory / "videos" / subpath.substr(std::strlen("/videos/")),
                  bytes)) {
      replyHtml(
          msg, 404,
          page("Video nicht vorhanden", "<p>Die Demo-Videos wurden beim Bauen nicht erzeugt.</p>"));
      return;
    }
    replyBytes(msg, 200, "video/ogg", bytes);
  } else if (subpath == "/intranet" || subpath == "/schule") {
    // Without the trailing slash, "/intranet" redirects to "/site/intranet/" and "/schule" to
    // "/site/schule/", which are the paths the next two branches answer.
    soup_server_message_set_redirect(msg, 301, ("/site" + subpath + "/").c_str());
  } else if (subpath == "/intranet/" || subpath == "/intranet/linuxmuster-default/") {
    replyHtml(msg, 200,
              page("Intranet des Korvin-Gymnasiums",
                   "<p>Hier melden sich Schülerinnen und Schüler mit ihren "
                   "Intranet-Anmeldedaten an.</p>"));
  } else if (subpath == "/schule/") {
    replyHtml(msg, 200,
              page("Korvin-Gymnasium",
                   "<p>Willkommen auf der Website des Korvin-Gymnasiums (KoGy).</p>"));
  } else {
    replyHtml(msg, 404, page("Seite nicht gefunden", ""));
  }
}

}  // namespace pennalo::devserver
