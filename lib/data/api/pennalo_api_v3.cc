/*
 * Implements the Pennalo server client. Endpoint methods set the bearer token when they take one
 * and then call send, which adds the default headers, sends through the pinned session, and
 * decodes the reply by content type and the raw-bytes flag. Construction requires an https base
 * address that the sessions pin. Pictures and Moodle downloads choose a session by address;
 * downloads also clean the file name, prepare the folder, and attach the Moodle cookie for each
 * redirect hop.
 */
#include "data/api/pennalo_api_v3.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

#include "constants/build_config.h"
#include "constants/quendrel_certificate.h"
#include "data/api/api_urls.h"
#include "platform/http/http_errors.h"

namespace pennalo {
namespace {

// Accepts the two exact types plus any "+json" suffix type, e.g. "application/problem+json"; the
// size check keeps a bare "+json" out.
bool isJsonType(const std::string& type) {
  return type == "application/json" || type == "text/json" ||
         (type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0);
}

ApiResponse decode(http::Response response, bool rawBytes) {
  ApiResponse out;
  out.statusCode = response.status;
  if (rawBytes) {
    out.kind = ApiResponse::BodyKind::bytes;
    out.bytes = std::move(response.body);
  } else if (!response.body.empty() && isJsonType(response.contentType)) {
    out.kind = ApiResponse::BodyKind::json;
    try {
      out.json = Json::parse(response.body.begin(), response.body.end());
    } catch (const Json::exception&) {
      // A JSON-typed body that fails to parse is thrown as a transport-level error rather than
      // returned as a reply.
      throw http::BodyFormatError("reply body is not valid JSON (status " +
                                  std::to_string(response.status) + ")");
    }
  } else {
    out.kind = ApiResponse::BodyKind::text;
    // An empty body stays text with empty text, even under a JSON content type.
    if (response.body.empty()) return out;
    // Invalid UTF-8 sequences are replaced, so text holds valid UTF-8; the GLib copy is freed
    // after being copied into the string.
    gchar* valid = g_utf8_make_valid(reinterpret_cast<const gchar*>(response.body.data()),
                                     static_cast<gssize>(response.body.size()));
    out.text = valid;
    g_free(valid);
  }
  return out;
}

Json credentials(std::string username, std::string password) {
  Json j = Json::object();
  j["username"] = std::move(username);
  j["password"] = std::move(password);
  return j;
}

// The folder the downloads go to, created 0700 when absent. An existing
// path that is not a folder is an error (nothing is written through it).
std::filesystem::path ensureDownloadDirectory(std::filesystem::path dir) {
  // An empty setting is resolved here on every download, not at construction.
  if (dir.empty()) dir = PennaloApiV3::defaultDownloadDirectory();
  // This succeeds for a folder that already exists, which keeps its own permissions; 0700 applies
  // only to folders created now.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create the download folder");
  if (!std::filesystem::is_directory(dir))
    throw std::runtime_error("the download folder is not a folder");
  return dir;
}

// A file name of at most this many bytes leaves room for ".part" within
// NAME_MAX (255).
constexpr std::size_t kMaxNameBytes = 250;

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string utf8Prefix(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte dropped, and stepping back over continuation bytes (10xxxxxx) cuts
  // at a sequence start. E.g. "aé" (61 C3 A9) cut to 2 bytes: text[2] is A9, a continuation byte,
  // so end becomes 1 and the result is "a".
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

PennaloApiV3::Settings::Settings()
    : baseUrl(build_config::kServerBaseUrl),
      clientKey(build_config::kClientKey),
      pinnedCertificate(quendrelCertificate().begin(), quendrelCertificate().end()),
      moodleUrl(build_config::kMoodleUrl),
      extraCaCertificate(pennalo::extraCaCertificate().begin(),
                         pennalo::extraCaCertificate().end()) {}

PennaloApiV3::PennaloApiV3() : PennaloApiV3(Settings()) {}

namespace {

// Maps the client settings onto the sessions; the download stall limit becomes the ordinary-trust
// session's time-out.
http::Sessions::Settings sessionSettings(const PennaloApiV3::Settings& settings) {
  http::Sessions::Settings out;
  out.serverUrl = settings.baseUrl;
  out.pinnedCertificate = settings.pinnedCertificate;
  out.extraCaCertificate = settings.extraCaCertificate;
  out.timeout = settings.timeout;
  out.deadline = settings.deadline;
  out.ordinaryTimeout = settings.downloadStallLimit;
  return out;
}

void requireHttps(const std::string& baseUrl) {
  auto origin = http::originOf(baseUrl);
  if (!origin || origin->scheme != "https")
    throw std::invalid_argument("PennaloApiV3: the base address must be an https address");
}

}  // namespace

PennaloApiV3::PennaloApiV3(Settings settings) : PennaloApiV3(std::move(settings), nullptr) {}

PennaloApiV3::PennaloApiV3(Settings settings, std::shared_ptr<http::Sessions> sessions)
    : settings_(std::move(settings)), sessions_(std::move(sessions)) {
  // Checked before any sessions are made here, so a non-https address fails first.
  requireHttps(settings_.baseUrl);
  // The TLS databases are built before the first request.
  if (!sessions_) sessions_ = std::make_shared<http::Sessions>(sessionSettings(settings_));
  // This check applies to passed-in and self-made sessions alike.
  if (!sessions_->isPinned(settings_.baseUrl))
    throw std::invalid_argument("PennaloApiV3: the sessions do not pin the base address");
  downloadDirectory_ = settings_.downloadDirectory;
}

PennaloApiV3::~PennaloApiV3() = default;

// Replaces any earlier token, and the header persists for later calls, including calls without a
// token.
void PennaloApiV3::setToken(const std::string& token) { authorization_ = "Bearer " + token; }

async::Task<ApiResponse> PennaloApiV3::send(const char* method, std::string path,
                                            std::optional<Json> body, bool rawBytes) {
  http::Request request;
  request.method = method;
  request.url = settings_.baseUrl + path;
  request.headers = {{"Accept", "application/json"},
                     {"PNA", settings_.clientKey},
                     {"content-type", "application/json"}};
  // The header is added only after some token call has set it.
  if (authorization_) request.headers.push_back({"Authorization", *authorization_});
  // The body is serialized compactly; calls without a body send none, though the content-type
  // header is still set.
  if (body) request.body = body->dump();
  request.maxBodyBytes = settings_.maxReplyBytes;
  // The session takes the request (headers copied) before this coroutine
  // first waits; nothing of `this` is used after that.
  http::Response response = co_await sessions_->pinned().send(std::move(request));
  // decode may throw http::BodyFormatError, which reaches the awaiting caller.
  co_return decode(std::move(response), rawBytes);
}

async::Task<ApiResponse> PennaloApiV3::login(std::string token) {
  // The token is set before send builds the request, so this request carries this token.
  setToken(token);
  return send("GET", "/user/login", std::nullopt, false);
}

async::Task<ApiResponse> PennaloApiV3::register_(std::string username, std::string password) {
  return send("POST", "/user/register", credentials(std::move(username), std::move(password)),
              false);
}

async::Task<ApiResponse> PennaloApiV3::migrateToken(std::string token) {
  Json body = Json::object();
  body["token"] = std::move(token);
  return send("POST", "/user/migrate", std::move(body), false);
}

async::Task<ApiResponse> PennaloApiV3::untisLogin(std::string username, std::string password) {
  return send("POST", "/user/untis/login", credentials(std::move(username), std::move(password)),
              false);
}

async::Task<ApiResponse> PennaloApiV3::stundenplan(std::string token) {
  setToken(token);
  return send("GET", "/stundenplan", std::nullopt, false);
}

async::Task<ApiResponse> PennaloApiV3::stundenplanPDF(std::string token, bool dark) {
  setToken(token);
  // rawBytes is true, so the PDF body is kept as bytes whatever its content type.
  return send("GET",
              std::string("/stundenplan/pdf?dark=") + (dark ? "true" : "false") + "&base64=false",
              std::nullopt, true);
}

async::Task<ApiResponse> PennaloApiV3::vertretungsplan(std::string token) {
  setToken(token);
  return send("GET", "/vertretungsplan", std::nullopt, false);
}

async::Task<ApiResponse> PennaloApiV3::termine(std::string token) {
  setToken(token);
  return send("GET", "/termine", std::nullopt, false);
}

async::Task<ApiResponse> PennaloApiV3::moodleCourses(std::string token) {
  setToken(token);
  return send("GET", "/moodle/courses?web=1", std::nullopt, false);
}

async::Task<ApiResponse> PennaloApiV3::moodleLogin(std::string token, std::string username,
                                                   std::string password) {
  setToken(token);
  return send("POST", "/moodle/login", credentials(std::move(username), std::move(password)),
              false);
}

async::Task<ApiResponse> PennaloApiV3::moodleCookie(std::string token) {
  setToken(token);
  return send("GET", "/moodle/cookie", std::nullopt, false);
}

async::Task<ApiResponse> PennaloApiV3::moodleAvatar(std::string token) {
  setToken(token);
  return send("GET", "/moodle/avatar", std::nullopt, false);
}

std::string PennaloApiV3::getMoodleCourseThumbnailUrl(std::int64_t id) {
  // Uses the build's server address, not this client's settings, so with test settings it can
  // differ from the address that fetchMoodleCourseThumbnail requests.
  return moodleCourseThumbnailUrl(serverBaseUrl(), id);
}

async::Task<http::Response> PennaloApiV3::fetchMoodleCourseThumbnail(std::int64_t id,
                                                                     http::Progress progress) {
  http::Request request;
  request.url = moodleCourseThumbnailUrl(settings_.baseUrl, id);
  return sessions_->pinned().send(std::move(request), std::move(progress));
}

std::filesystem::path PennaloApiV3::defaultDownloadDirectory() {
  // This may be null when no XDG download directory is known; the home folder's Downloads is used
  // then.
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path base = xdg != nullptr
                                   ? std::filesystem::path(xdg)
                                   : std::filesystem::path(g_get_home_dir()) / "Downloads";
  return base / "Pennalo";
}

std::string PennaloApiV3::plainDownloadName(const std::string& suggested) {
  // Keeps only what follows the last '/', e.g. "dir/report.pdf" gives "report.pdf" and "a/" gives
  // an empty name.
  std::string name = suggested.substr(
      suggested.find_last_of('/') == std::string::npos ? 0 : suggested.find_last_of('/') + 1);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  // Repair runs after the control-character pass and may lengthen the name, so the length cut
  // comes after it.
  gchar* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
  name = valid;
  g_free(valid);
  if (name.empty() || name == "." || name == "..") return "NoName.txt";
  if (name.size() > kMaxNameBytes) {
    // Keep a short extension; cut the rest.
    std::string extension;
    const std::size_t dot = name.find_last_of('.');
    // An extension is kept only if the dot is not the first byte and the extension, dot included,
    // is at most 16 bytes. E.g. a 300-byte name ending in ".pdf" keeps ".pdf", and its stem is cut
    // to 246 bytes, 250 in all.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16)
      extension = name.substr(dot);
    name = utf8Prefix(name.substr(0, name.size() - extension.size()),
                      kMaxNameBytes - extension.size()) +
           extension;
  }
  return name;
}

async::Task<http::Response> PennaloApiV3::fetchPicture(std::string url, http::Progress progress) {
  http::Request request;
  request.url = std::move(url);
  // The server's origin gets the pinned session; any other address gets the ordinary trust.
  http::Session& session = sessions_->sessionFor(request.url);
  return session.send(std::move(request), std::move(progress));
}

async::Task<std::filesystem::path> PennaloApiV3::downloadMoodleFile(
    std::string url, std::string fileName, std::string moodleSessionCookie,
    http::Progress onReceiveProgress) {
  // The explicit length keeps the NUL in the set, since a plain literal would end at it. The check
  // runs before the folder is touched.
  if (moodleSessionCookie.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw std::invalid_argument("download: the session cookie holds a line break or NUL");
  // The folder is created before any request, so a failure there throws before anything is sent.
  const std::filesystem::path target =
      ensureDownloadDirectory(downloadDirectory_) / plainDownloadName(fileName);
  http::DownloadRequest request;
  request.url = url;
  request.target = target;
  request.progress = std::move(onReceiveProgress);
  request.maxRedirects = 5;
  // The Moodle origin is parsed once; if it does not parse, no hop ever gets the cookie.
  request.headersFor = [moodle = http::originOf(settings_.moodleUrl),
                        cookie = std::move(moodleSessionCookie)](const std::string& hop) {
    std::vector<http::Header> headers;
    auto origin = http::originOf(hop);
    // This runs for each hop, so a redirect to an http address or to another host drops the
    // cookie.
    if (moodle && origin && origin->scheme == "https" && *origin == *moodle)
      headers.push_back({"Cookie", "MoodleSession=" + cookie});
    return headers;
  };
  http::Session& session = sessions_->sessionFor(url);
  co_await session.download(std::move(request));
  // Reached only after the download completes; a failed download throws to the awaiting caller
  // instead.
  co_return target;
}

}  // namespace pennalo
