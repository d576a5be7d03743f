// Moodle file downloads: the target file, hostile names, truncated bodies,
// the session cookie's reach, redirects and progress.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/api/moodle_api.h"
#include "data/api/pennalo_api_v3.h"
#include "error_kind.h"
#include "isolated_environment.h"
#include "run_task.h"
#include "test_servers.h"

namespace pennalo {
namespace {

using testing::devCertDir;
using testing::errorKind;
using testing::readFileBytes;
using testing::runTask;
using testing::TestServer;

// Reads the whole file as bytes and turns them into a string, so that text bodies can be compared
// directly with the expected reply.
std::string contentOf(const std::filesystem::path& file) {
  auto bytes = readFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

// Lists every file and folder under dir at any depth, as paths relative to dir, sorted so that
// comparing against a fixed vector does not depend on iteration order; a leftover partial file or
// an escaped file anywhere under root shows up here.
std::vector<std::string> entriesOf(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    names.push_back(std::filesystem::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each fixture instance gets its own fresh root folder and two loopback TLS servers built from the
// same development certificate. Members initialise in declaration order, so root, api and moodle
// must stay above settings (makeSettings reads all three), and settings must stay above client.
class DownloadTest : public ::testing::Test {
 protected:
  // Every test's Moodle site serves "/file" as a PDF with the body "neuer Inhalt", which the tests
  // compare saved files against.
  DownloadTest() { moodle.on("/file", testing::reply(200, "application/pdf", "neuer Inhalt")); }

  // The API server stands apart from the Moodle site, as in a deployment.
  PennaloApiV3::Settings makeSettings() const {
    // The API server and the Moodle site get different origins because each TestServer listens on
    // its own port.
    PennaloApiV3::Settings s;
    s.baseUrl = api.origin() + "/api/pennalo/v3/index.php";
    s.pinnedCertificate = readFileBytes(devCertDir() / "ca.pem");
    // The CA is also added as ordinary trust, so hosts outside the pinned session (the Moodle
    // site) are accepted; the last test clears this to show Moodle downloads then fail.
    s.extraCaCertificate = readFileBytes(devCertDir() / "ca.pem");
    s.moodleUrl = moodle.origin();
    s.downloadDirectory = root / "documents";
    return s;
  }

  // Runs MoodleApi::downloadFile over the fixture's client with the session cookie value
  // "sitzung". Note that downloadFile takes the name first and the url second, the reverse of this
  // helper. Standard output is captured into debugOutput so that tests can look for logged details
  // such as a status code.
  PennaloResult<std::filesystem::path> download(const std::string& url, const std::string& name,
                                                http::Progress progress = {}) {
    ::testing::internal::CaptureStdout();
    auto result = runTask(MoodleApi(client).downloadFile(name, url, "sitzung", progress));
    debugOutput = ::testing::internal::GetCapturedStdout();
    return result;
  }

  std::filesystem::path root = testing::freshDirectory("download");
  TestServer api{devCertDir() / "server.pem", devCertDir() / "server.key"};
  TestServer moodle{devCertDir() / "server.pem", devCertDir() / "server.key"};
  // Kept as a mutable member so that tests can change a field and build another client from it.
  PennaloApiV3::Settings settings = makeSettings();
  PennaloApiV3 client{settings};
  std::string debugOutput;
};

// The old file is longer than the new body, so writing the new bytes over it in place without
// truncating would leave a tail behind, and the exact content check would catch that. The entry
// list proves that no temporary file is left next to it.
TEST_F(DownloadTest, ReplacesAnExistingFileAndLeavesNoPartialFile) {
  std::filesystem::create_directories(root / "documents");
  std::ofstream(root / "documents" / "skript.pdf") << "alter Inhalt, etwas länger";
  auto result = download(moodle.origin() + "/file", "skript.pdf");
  ASSERT_TRUE(result.success());
  EXPECT_EQ(result.result(), root / "documents" / "skript.pdf");
  EXPECT_EQ(contentOf(result.result()), "neuer Inhalt");
  EXPECT_EQ(entriesOf(root), (std::vector<std::string>{"documents", "documents/skript.pdf"}));
}

// Each name must become a single file directly in the download folder. Directory parts are
// dropped, names that reduce to nothing, "." or ".." become "NoName.txt", NUL and newline become
// "_", and a 300-character stem is cut so that the whole name is 246 + 4 = 250 characters.
// "..versteckt" survives because it is not exactly "..".
TEST_F(DownloadTest, FileNamesAreOnePlainNameInsideTheDownloadFolder) {
  struct Case {
    std::string name;
    std::string savedAs;
  };
  const std::vector<Case> cases = {
      {"../../entkommen.txt", "entkommen.txt"},
      {"/etc/passwd", "passwd"},
      {"unter/ordner/blatt.txt", "blatt.txt"},
      {"..versteckt", "..versteckt"},
      {"mit Leerzeichen & ümlaut.txt", "mit Leerzeichen & ümlaut.txt"},
      {"..", "NoName.txt"},
      {".", "NoName.txt"},
      {"", "NoName.txt"},
      {"a/..", "NoName.txt"},
      {"ordner/", "NoName.txt"},
      {std::string("a\0b.txt", 7), "a_b.txt"},
      {"zeile\numbruch.pdf", "zeile_umbruch.pdf"},
      {std::string(300, 'x') + ".pdf", std::string(246, 'x') + ".pdf"},
      {"users.kist", "users.kist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = download(moodle.origin() + "/file", c.name);
    ASSERT_TRUE(result.success());
    EXPECT_EQ(result.result(), root / "documents" / c.savedAs);
    EXPECT_EQ(contentOf(result.result()), "neuer Inhalt");
  }
  // Nothing may land outside documents, so a name that climbs out with ".." or an absolute path
  // would fail here.
  for (const auto& entry : entriesOf(root))
    EXPECT_TRUE(entry == "documents" || entry.rfind("documents/", 0) == 0) << entry;
  // There are fourteen cases, but five of them all save as NoName.txt and replace one another: 14
  // − 5 + 1 = 10 files, plus the folder itself = 11.
  EXPECT_EQ(entriesOf(root).size(), 11u) << "the folder and the ten saved files";
}

// The raw server promises 100 bytes but sends 10 and then closes. That must become
// NetworkConnectionError after a single connection, with no retry.
TEST_F(DownloadTest, TruncatedBodyAndErrorStatusLeaveTheOldFile) {
  std::filesystem::create_directories(root / "documents");
  std::ofstream(root / "documents" / "blatt.pdf") << "bleibt";
  testing::RawTlsServer shortBody(devCertDir() / "server.pem", devCertDir() / "server.key",
                                  "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                                  "Content-Length: 100\r\nConnection: close\r\n\r\n0123456789");
  auto truncated =
      download("https://127.0.0.1:" + std::to_string(shortBody.port()) + "/file", "blatt.pdf");
  EXPECT_EQ(errorKind(truncated.error()), "NetworkConnectionError");
  EXPECT_EQ(shortBody.connections(), 1);

  // A 404 maps to UnknownError, and the status must appear in the captured output.
  moodle.on("/missing", testing::reply(404, "text/html", "<h1>Nicht gefunden</h1>"));
  auto missing = download(moodle.origin() + "/missing", "blatt.pdf");
  EXPECT_EQ(errorKind(missing.error()), "UnknownError");
  EXPECT_NE(debugOutput.find("404"), std::string::npos);

  // Neither failure may touch the existing file or leave a partial file beside it.
  EXPECT_EQ(contentOf(root / "documents" / "blatt.pdf"), "bleibt");
  EXPECT_EQ(entriesOf(root), (std::vector<std::string>{"documents", "documents/blatt.pdf"}));
}

// The same short body is sent, but without "Connection: close" and with the connection held open,
// so the body never ends. Only the one-second stall limit can end the download. The client is
// called directly, so its output is not captured.
TEST_F(DownloadTest, AStalledDownloadFailsAfterTheStallLimitAndLeavesTheOldFile) {
  std::filesystem::create_directories(root / "documents");
  std::ofstream(root / "documents" / "blatt.pdf") << "bleibt";
  testing::RawTlsServer stalling(devCertDir() / "server.pem", devCertDir() / "server.key",
                                 "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                                 "Content-Length: 100\r\n\r\n0123456789");
  stalling.holdConnectionsOpen();
  PennaloApiV3::Settings impatient = settings;
  impatient.downloadStallLimit = std::chrono::milliseconds(1000);
  PennaloApiV3 impatientClient(impatient);
  auto result =
      runTask(MoodleApi(impatientClient)
                  .downloadFile("blatt.pdf",
                                "https://127.0.0.1:" + std::to_string(stalling.port()) + "/file",
                                "sitzung", {}));
  EXPECT_EQ(errorKind(result.error()), "NetworkConnectionError");
  EXPECT_EQ(stalling.connections(), 1);
  EXPECT_EQ(contentOf(root / "documents" / "blatt.pdf"), "bleibt");
  EXPECT_EQ(entriesOf(root), (std::vector<std::string>{"documents", "documents/blatt.pdf"}));
}

// cookieOf reads the cookie header of the last request a server received; an empty result means no
// cookie was sent.
TEST_F(DownloadTest, TheSessionCookieGoesOnlyToTheMoodleSite) {
  auto cookieOf = [](const TestServer& s) { return s.requests().back().header("cookie"); };
  ASSERT_TRUE(download(moodle.origin() + "/file", "a.pdf").success());
  EXPECT_EQ(cookieOf(moodle), "MoodleSession=sitzung");

  // Same server, another host name: another site.
  ASSERT_TRUE(
      download("https://localhost:" + std::to_string(moodle.port()) + "/file", "b.pdf").success());
  EXPECT_FALSE(cookieOf(moodle));

  api.on("/file", testing::reply(200, "text/plain", "x"));
  ASSERT_TRUE(download(api.origin() + "/file", "c.pdf").success());
  // The API server shares the host but not the port, and that is enough to withhold the cookie.
  EXPECT_FALSE(cookieOf(api)) << "another port";

  TestServer plain;
  plain.on("/file", testing::reply(200, "text/plain", "x"));
  // The Moodle URL names the plain server's host and port, yet a download from the plain server's
  // own origin must still carry no cookie.
  settings.moodleUrl = "https://127.0.0.1:" + std::to_string(plain.port());
  PennaloApiV3 plainMoodle(settings);
  ASSERT_TRUE(
      runTask(MoodleApi(plainMoodle).downloadFile("d.pdf", plain.origin() + "/file", "sitzung", {}))
          .success());
  EXPECT_FALSE(cookieOf(plain)) << "never over plain HTTP";

  // A redirect away from the Moodle site drops the cookie.
  testing::CannedReply away = testing::reply(302, "text/plain", "");
  away.headers = {{"Location", "https://localhost:" + std::to_string(moodle.port()) + "/file"}};
  moodle.on("/away", away);
  // Requests are cleared so that the two counted here are exactly the redirect and its target,
  // both served by the same moodle server under different host names.
  moodle.clearRequests();
  ASSERT_TRUE(download(moodle.origin() + "/away", "e.pdf").success());
  ASSERT_EQ(moodle.requests().size(), 2u);
  EXPECT_EQ(moodle.requests()[0].header("cookie"), "MoodleSession=sitzung");
  EXPECT_FALSE(moodle.requests()[1].header("cookie"));
}

// This builds the chain /r1 → /r2 → … → /r6 → /file. Starting at /r2 takes five redirects and must
// succeed; starting at /r1 takes six, which must fail with UnknownError and write no file.
TEST_F(DownloadTest, AtMostFiveRedirects) {
  for (int i = 1; i <= 6; ++i) {
    testing::CannedReply hop = testing::reply(302, "text/plain", "");
    hop.headers = {{"Location", i < 6 ? "/r" + std::to_string(i + 1) : "/file"}};
    moodle.on("/r" + std::to_string(i), hop);
  }
  EXPECT_TRUE(download(moodle.origin() + "/r2", "fuenf.pdf").success());
  EXPECT_EQ(errorKind(download(moodle.origin() + "/r1", "sechs.pdf").error()), "UnknownError");
  EXPECT_FALSE(std::filesystem::exists(root / "documents" / "sechs.pdf"));
}

// The 300 KiB body is 307200 bytes. Served with a length, every report after the first must carry
// total 307200; served chunked, the total must be −1. The loop starts at 1, so the first report's
// total is not checked. The byte counts must rise strictly and end at the full size.
TEST_F(DownloadTest, ProgressWithAndWithoutLength) {
  const std::string big(300 * 1024, 'x');
  moodle.on("/big", testing::reply(200, "application/octet-stream", big));
  testing::CannedReply chunked = testing::reply(200, "application/octet-stream", big);
  chunked.chunked = true;
  moodle.on("/chunked", chunked);
  for (const char* path : {"/big", "/chunked"}) {
    SCOPED_TRACE(path);
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    auto result =
        download(moodle.origin() + path, "gross.bin",
                 [&](std::int64_t got, std::int64_t total) { reports.emplace_back(got, total); });
    ASSERT_TRUE(result.success());
    const std::int64_t total = std::string(path) == "/big" ? std::int64_t(big.size()) : -1;
    ASSERT_GE(reports.size(), 2u);
    for (std::size_t i = 1; i < reports.size(); ++i) {
      EXPECT_GT(reports[i].first, reports[i - 1].first);
      EXPECT_EQ(reports[i].second, total);
    }
    EXPECT_EQ(reports.back().first, std::int64_t(big.size()));
    EXPECT_EQ(std::filesystem::file_size(result.result()), big.size());
  }
}

// Both servers present the same certificate, so which one is accepted depends only on origin.
// Addresses on the API server's origin go through the pinned session and succeed, while the Moodle
// site now has only ordinary trust and fails with CertificateConnectionError.
TEST_F(DownloadTest, AddressesOnTheServerOriginUseThePinnedSession) {
  // Ordinary trust that does not include the demo CA: only the pinned
  // session can reach the API server.
  settings.extraCaCertificate = {};
  PennaloApiV3 strict(settings);
  api.on("/file", testing::reply(200, "text/plain", "vom Server"));
  auto fromServer = runTask(strict.downloadMoodleFile(api.origin() + "/file", "s.txt", "c", {}));
  EXPECT_EQ(contentOf(fromServer), "vom Server");
  ::testing::internal::CaptureStdout();
  auto fromMoodle =
      runTask(MoodleApi(strict).downloadFile("m.txt", moodle.origin() + "/file", "c", {}));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(errorKind(fromMoodle.error()), "CertificateConnectionError");
}

}  // namespace
}  // namespace pennalo
