#include "platform/http/trust_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace pennalo::http {
namespace {

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// GTlsFileDatabase wants an absolute path and reads the file again whenever
// it builds credentials, so the file must live as long as the database. The
// PEM goes into an anonymous memory file reached as /proc/self/fd/N; the
// descriptor is closed when the database is finalised. Without memfd a
// private temporary file (0600) is used and removed at finalisation.
struct BackingFile {
  int fd = -1;
  std::string removeOnClose;
  static void release(gpointer data) {
    auto* file = static_cast<BackingFile*>(data);
    if (file->fd >= 0) ::close(file->fd);
    if (!file->removeOnClose.empty()) ::unlink(file->removeOnClose.c_str());
    delete file;
  }
};

GObjectPtr<GTlsDatabase> databaseFromPem(const std::string& pem) {
  GError* error = nullptr;
  GTlsDatabase* db = nullptr;
  auto* backing = new BackingFile;
  backing->fd = memfd_create("pennalo-trust", MFD_CLOEXEC);
  if (backing->fd >= 0 && writeAll(backing->fd, pem)) {
    std::string path = "/proc/self/fd/" + std::to_string(backing->fd);
    db = g_tls_file_database_new(path.c_str(), &error);
  }
  if (db == nullptr) {
    g_clear_error(&error);
    if (backing->fd >= 0) ::close(backing->fd);
    gchar* path = nullptr;
    backing->fd = g_file_open_tmp("pennalo-trust-XXXXXX.pem", &path, &error);
    if (backing->fd >= 0) {
      backing->removeOnClose = path;
      if (writeAll(backing->fd, pem)) db = g_tls_file_database_new(path, &error);
    }
    g_free(path);
  }
  if (db == nullptr) {
    BackingFile::release(backing);
    std::string message = error != nullptr ? error->message : "cannot build the trust database";
    g_clear_error(&error);
    throw std::runtime_error("TLS trust store: " + message);
  }
  g_object_set_data_full(G_OBJECT(db), "pennalo-backing-file", backing, &BackingFile::release);
  return GObjectPtr<GTlsDatabase>::adopt(db);
}

void requireCertificate(const std::string& pem) {
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
  if (cert == nullptr) {
    g_clear_error(&error);
    throw std::invalid_argument("TLS trust store: no certificate in the given PEM");
  }
  g_object_unref(cert);
}

// Where distributions keep the bundle of the system's trusted roots.
std::string systemBundle() {
  for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                           "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  return {};
}

}  // namespace

TrustStore TrustStore::pinned(std::span<const std::uint8_t> pem) {
  std::string text(pem.begin(), pem.end());
  requireCertificate(text);
  return TrustStore(databaseFromPem(text));
}

// Built from the system's bundle rather than taken from the TLS backend's
// default database: a process may make its pinned trust that default
// (Sessions::makePinnedTrustTheDefault), and its other hosts must still be
// checked against the system's roots. Only without any bundle file does the
// backend's default stand in.
TrustStore TrustStore::systemWith(std::span<const std::uint8_t> extraPem) {
  std::string bundle = systemBundle();
  if (extraPem.empty()) {
    if (!bundle.empty()) return TrustStore(databaseFromPem(bundle));
    GTlsDatabase* system = g_tls_backend_get_default_database(g_tls_backend_get_default());
    if (system == nullptr) throw std::runtime_error("TLS trust store: no system trust available");
    return TrustStore(GObjectPtr<GTlsDatabase>::adopt(system));
  }
  std::string extra(extraPem.begin(), extraPem.end());
  requireCertificate(extra);
  return TrustStore(databaseFromPem(bundle + "\n" + extra));
}

}  // namespace pennalo::http
