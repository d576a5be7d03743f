// Waiting for the app to have nothing left to do, instead of waiting a fixed
// time: a test that checks that something did NOT happen (no further state,
// no request) checks it at this defined point.
#pragma once

#include <chrono>
#include <functional>
#include <source_location>
#include <string>

namespace pennalo::testing {

// What counts as work: everything, or only what is ready to run on the loop
// (for a test that looks at the app while a request stays unanswered).
enum class Work { everything, onTheLoop };

// What keeps the app busy right now, or "" when it is quiet: no operation of
// a holder or the storage under way (async::operationsUnderWay), no HTTP
// request in flight, and nothing ready to run on the loop (queued states and
// posted callbacks, input, relayout, redraw). With Work::onTheLoop only the
// last counts.
std::string busyWith(Work work = Work::everything);

// Runs the loop until the app is quiet and `alsoDone` holds (a fixture adds
// its own sources of work: ui_quiet.h adds the window's animations). After
// `timeout` it fails the test at the caller's line, naming what was still
// busy.
bool waitUntilQuiet(const std::function<bool()>& alsoDone = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(15),
                    std::source_location where = std::source_location::current(),
                    Work work = Work::everything);

}  // namespace pennalo::testing
