// The bundle's pennalo-devserver on free loopback ports with its own state
// directory, and its admin endpoints (plan changes, request counts).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

typedef struct _GSubprocess GSubprocess;
typedef struct _SoupSession SoupSession;

namespace pennalo::testing {

class DevserverProcess {
 public:
  explicit DevserverProcess(const std::filesystem::path& stateDir);
  ~DevserverProcess();
  DevserverProcess(const DevserverProcess&) = delete;
  DevserverProcess& operator=(const DevserverProcess&) = delete;

  // The API base address of this run.
  std::string apiBaseUrl() const;

  // An admin request (loopback, trusting the dev CA); returns the JSON reply
  // and fails the test on a status other than 200.
  nlohmann::ordered_json admin(const std::string& method, const std::string& path,
                               const nlohmann::ordered_json& body = nullptr);

  // How often the API endpoint (e.g. "/vertretungsplan") was requested.
  int requestCount(const std::string& endpoint);

 private:
  GSubprocess* process_ = nullptr;
  SoupSession* session_ = nullptr;
  unsigned port_ = 0;
};

}  // namespace pennalo::testing
