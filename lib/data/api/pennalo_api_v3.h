// PennaloApiV3: the app's one client for the Pennalo server, API version 3.
//
// Transport for every call: the base address, a 10000 ms time-out (connect
// and socket I/O), at most 30 s for a whole call, replies of at most 8 MiB
// (a larger one is refused before it is read: http::BodyTooLargeError), the
// default headers `Accept: application/json`,
// `content-type: application/json` and `PNA` (the client key), and a TLS
// session that trusts only the pinned certificate (never the system roots).
// The sessions and the trust decision are http::Sessions': every request to
// the server's host and port goes through its one pinned session (endpoint
// calls, course thumbnails, a Moodle download that happens to point there,
// and the crash reports of the composition root).
//
// Authorization: a method with a token first sets the default header
// `Authorization: Bearer <token>` and then sends; the header stays for every
// later request until the next token call replaces it. `register_`,
// `migrateToken` and `untisLogin` leave it as it is. Each request copies the
// headers when it is called, so overlapping calls carry their own tokens.
//
// Replies: every status is returned as an ApiResponse (the client never
// inspects it); redirects are not followed (a 3xx is a reply). Transport
// failures are thrown (http::TransportError, http::TruncatedBodyError,
// http::BodyFormatError for a JSON-typed body that does not parse). Headers
// and bodies are never logged.
//
// Owned by the composition root, one per run; the feature API objects hold a
// reference. Pending calls keep what they need alive, but callers must not
// destroy the client while they still await its tasks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "platform/http/http_session.h"
#include "platform/http/sessions.h"
#include "utils/json_object.h"

namespace pennalo {

struct ApiResponse {
  enum class BodyKind { json, text, bytes };

  int statusCode = 0;
  // json: a non-empty body with a JSON content type; bytes: the endpoint asked
  // for raw bytes; text: everything else (UTF-8, malformed sequences replaced).
  BodyKind kind = BodyKind::text;
  Json json;
  std::string text;
  std::vector<std::uint8_t> bytes;

  // The body as a JSON object, or nullptr when it is not one.
  const Json* jsonObject() const {
    return kind == BodyKind::json && json.is_object() ? &json : nullptr;
  }
};

class PennaloApiV3 {
 public:
  // Defaults are the build settings; tests pass their own loopback server.
  struct Settings {
    Settings();
    std::string baseUrl;  // must be https
    std::string clientKey;
    std::vector<std::uint8_t> pinnedCertificate;  // PEM
    std::chrono::milliseconds timeout{10000};
    // The longest a whole call (reply body included) may take.
    std::chrono::milliseconds deadline{30000};
    // The largest reply body accepted.
    std::size_t maxReplyBytes = 8 * 1024 * 1024;
    // Downloads: the Moodle site (its origin gets the session cookie), the
    // extra CA of the ordinary trust, the folder the files are saved in
    // (empty: defaultDownloadDirectory()), and how long a download may go
    // without receiving a byte before it fails (the ordinary-trust session's
    // socket time-out; whole seconds).
    std::string moodleUrl;
    std::vector<std::uint8_t> extraCaCertificate;
    std::filesystem::path downloadDirectory;
    std::chrono::milliseconds downloadStallLimit{30000};
  };

  PennaloApiV3();
  // Makes its own http::Sessions from the settings (the base address pinned
  // to `pinnedCertificate`). Throws std::invalid_argument for a base address
  // that is not https or a pinned certificate that holds no certificate.
  explicit PennaloApiV3(Settings settings);
  // Sends through the given sessions, which must pin the base address
  // (std::invalid_argument otherwise); the certificates and time-outs of
  // `settings` are then the sessions' business. Null: as above.
  PennaloApiV3(Settings settings, std::shared_ptr<http::Sessions> sessions);
  ~PennaloApiV3();
  PennaloApiV3(const PennaloApiV3&) = delete;
  PennaloApiV3& operator=(const PennaloApiV3&) = delete;

  async::Task<ApiResponse> login(std::string token);  // GET /user/login
  // POST /user/register {"username", "password"}; named with a trailing
  // underscore because `register` is a C++ keyword.
  async::Task<ApiResponse> register_(std::string username, std::string password);
  async::Task<ApiResponse> migrateToken(std::string token);  // POST /user/migrate {"token"}
  async::Task<ApiResponse> untisLogin(std::string username, std::string password);
  async::Task<ApiResponse> stundenplan(std::string token);
  // GET /stundenplan/pdf?dark=<true|false>&base64=false; the body as bytes.
  async::Task<ApiResponse> stundenplanPDF(std::string token, bool dark);
  async::Task<ApiResponse> vertretungsplan(std::string token);
  async::Task<ApiResponse> termine(std::string token);
  async::Task<ApiResponse> moodleCourses(std::string token);  // GET /moodle/courses?web=1
  async::Task<ApiResponse> moodleLogin(std::string token, std::string username,
                                       std::string password);
  async::Task<ApiResponse> moodleCookie(std::string token);
  async::Task<ApiResponse> moodleAvatar(std::string token);

  // The build setting's base address + "/moodle/thumbnail/" + id + ".png".
  static std::string getMoodleCourseThumbnailUrl(std::int64_t id);

  // GETs this client's thumbnail address of a course through the pinned
  // session, without the default headers or token. Every status is a reply.
  async::Task<http::Response> fetchMoodleCourseThumbnail(std::int64_t id,
                                                         http::Progress progress = {});

  // GETs a picture at an absolute address, without the default headers or
  // token: through the pinned session for the server's origin, through the
  // ordinary trust (system roots plus the extra CA) for any other. Every
  // status is a reply.
  async::Task<http::Response> fetchPicture(std::string url, http::Progress progress = {});

  // The app's own download folder: the "Pennalo" folder in the user's
  // download directory (XDG; ~/Downloads when none is configured). Moodle
  // files never go where the app keeps its own data.
  static std::filesystem::path defaultDownloadDirectory();

  // The name a file offered as `suggested` is saved under: its last path
  // component, control characters replaced by "_", invalid UTF-8 repaired,
  // cut to fit a file name (the extension kept); "NoName.txt" when nothing
  // usable is left (empty, "." or "..").
  static std::string plainDownloadName(const std::string& suggested);

  // Downloads a Moodle file into the download folder (created 0700 when
  // absent) and yields its path. `fileName` goes through
  // plainDownloadName(), so the file always lands inside that folder. The `Cookie:
  // MoodleSession=<cookie>` header goes only to https addresses on the Moodle site's origin
  // (checked again for every redirect; at most 5). The body is streamed into "<name>.part", checked
  // against Content-Length and renamed over an existing file; a failure leaves no partial file.
  // `onReceiveProgress` gets (received, total or -1). A final status outside 200-299 is
  // http::StatusError; no byte for `downloadStallLimit` is a time-out (http::TransportError). Uses
  // ordinary trust (system roots plus the extra CA), except for addresses on
  // the Pennalo server's origin, which go through the pinned session.
  async::Task<std::filesystem::path> downloadMoodleFile(std::string url, std::string fileName,
                                                        std::string moodleSessionCookie,
                                                        http::Progress onReceiveProgress);

  const std::string& baseUrl() const { return settings_.baseUrl; }
  // The sessions every request of this client goes through.
  const std::shared_ptr<http::Sessions>& sessions() const { return sessions_; }
  // The school's Moodle site (its https origin), shared by the browser's
  // session cookie and the downloads.
  const std::string& moodleUrl() const { return settings_.moodleUrl; }
  const std::filesystem::path& downloadDirectory() const { return downloadDirectory_; }

 private:
  async::Task<ApiResponse> send(const char* method, std::string path, std::optional<Json> body,
                                bool rawBytes);
  void setToken(const std::string& token);

  Settings settings_;
  std::filesystem::path downloadDirectory_;
  std::optional<std::string> authorization_;
  std::shared_ptr<http::Sessions> sessions_;
};

}  // namespace pennalo
