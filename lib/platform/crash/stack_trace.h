// Symbolised stack traces for crash reports (glibc backtrace; file and line
// through libdw where the build has it and debug information is present).
// libdw lives in the module libpennalo_symbols.so (symbolizer.h), loaded by
// the first trace of the run; without it functions are named through the
// dynamic symbol table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pennalo::crash {

struct StackFrame {
  std::string function;  // demangled; empty when unknown
  std::string module;    // path of the executable or shared library
  std::string file;      // source file; empty when unknown
  int line = 0;          // 0 when unknown
  std::uintptr_t address = 0;
};

// Innermost frame first.
using StackTrace = std::vector<StackFrame>;

// The calling thread's stack, starting at the caller of currentStackTrace
// and leaving out `skip` further frames.
StackTrace currentStackTrace(int skip = 0);

// Demangles a C++ symbol name; other names come back unchanged.
std::string demangle(const std::string& symbol);

// One line of glibc's backtrace_symbols output, "module(function+0xoff)
// [0xaddr]", as a frame (function demangled). Unparsable text becomes the
// frame's function.
StackFrame parseBacktraceLine(const std::string& line);

}  // namespace pennalo::crash
