// The symbols module's interface. libdw (elfutils) lives in the module
// libpennalo_symbols.so, which currentStackTrace (stack_trace.h) loads the
// first time a trace is taken; the app library and the background runner
// never link it. Both sides are built together from this header.
//
// Nothing here runs in a signal handler: native crashes are recorded by the
// crash-reporting plug-in's handlers, which need no symbols.
#pragma once

#include <string>
#include <vector>

namespace pennalo::crash {

// What the module finds for one return address (names not demangled).
struct RawFrame {
  std::string symbol;  // empty when unknown
  std::string module;  // path of the executable or shared library
  std::string file;    // source file; empty when unknown
  int line = 0;        // 0 when unknown
};

}  // namespace pennalo::crash

// The module's one entry point: the frames of `count` return addresses of
// this process, innermost first, into `out`; false (and `out` untouched)
// when the process's modules cannot be read.
extern "C" bool pennalo_symbols_resolve(void* const* addresses, int count,
                                        std::vector<pennalo::crash::RawFrame>* out);
