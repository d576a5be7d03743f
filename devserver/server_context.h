// What the devserver's HTTPS servers share: the state, the clock, the fault
// switches and the addresses of this run. Owned by main(); the servers keep a
// reference for their whole life.
#pragma once

#include <filesystem>
#include <string>

#include "demo_calendar.h"
#include "faults.h"
#include "plan_changes.h"
#include "state_store.h"

namespace pennalo::devserver {

struct ServerContext {
  StateStore& store;
  const DemoCalendar& calendar;
  FaultSet& faults;
  std::string apiBasePath;              // e.g. "/api/pennalo/v3/index.php"
  std::string clientKey;                // the expected PNA header
  std::string crashPublicKey;           // the public key of the crash DSN
  std::string crashEnvelopePath;        // e.g. "/api/1/envelope/"
  std::string apiOrigin;                // "https://127.0.0.1:<api port>", filled in after listening
  std::string moodleOrigin;             // "https://127.0.0.1:<moodle port>", likewise
  std::filesystem::path dataDirectory;  // the bundle's data/devserver (videos)
  bool quiet = false;
  PlanChanges planChanges = {};      // admin changes to the substitution plans
  RequestCounts requestCounts = {};  // API requests per endpoint path
};

// Logs one finished request ("api GET /path 200") unless quiet. Paths only:
// queries, headers and bodies may carry secrets and are never logged.
void connectRequestLog(SoupServer* server, const ServerContext& context, const char* name);

}  // namespace pennalo::devserver
