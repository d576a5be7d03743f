// Evolution Data Server on a private session bus, for the calendar tests.
//
// PrivateBus brings up a D-Bus daemon of its own for the whole test binary
// (GTestDBus, no activatable services), before anything in the process has
// connected to a session bus; the process's session bus is that one. Install
// it with ::testing::AddGlobalTestEnvironment.
//
// EdsSession starts evolution-source-registry and
// evolution-calendar-factory on it, each with throwaway XDG directories,
// waits until they own their bus names, and stops them again. Nothing can
// start them on demand, so a stopped registry stays absent.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

typedef struct _GTestDBus GTestDBus;

namespace pennalo::testing {

class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  GTestDBus* bus_ = nullptr;
};

class EdsSession {
 public:
  // Whether the EDS programs are installed (tests skip otherwise).
  static bool available();

  EdsSession() = default;
  ~EdsSession();
  EdsSession(const EdsSession&) = delete;
  EdsSession& operator=(const EdsSession&) = delete;

  // Starts registry and calendar factory on fresh directories. With
  // `withoutPersonalCalendar` the built-in writable calendar "Personal" is
  // switched off, so the store offers no calendar to write to.
  void start(bool withoutPersonalCalendar = false);
  // Stops both (the registry is then absent from the bus).
  void stop();
  bool running() const { return registry_ != 0; }

  // Whether `name` has an owner on the session bus now.
  static bool nameHasOwner(const std::string& name);

 private:
  GPid spawn(const std::string& program, const char* option = nullptr);
  void stopProcess(GPid& pid, const std::string& busName);

  std::filesystem::path dir_;
  GPid registry_ = 0;
  GPid factory_ = 0;
};

}  // namespace pennalo::testing
