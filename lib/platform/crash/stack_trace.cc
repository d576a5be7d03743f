/*
 * Captures the calling thread's return addresses with glibc backtrace and turns them into frames.
 * It tries the libdw module's resolver first. When that module is absent or fails, it parses
 * backtrace_symbols lines with a regex instead. Names are demangled either way.
 */
#include "platform/crash/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <regex>

#include "platform/crash/symbolizer.h"
#include "platform/modules/module_loader.h"

namespace pennalo::crash {

std::string demangle(const std::string& symbol) {
  if (symbol.empty()) return symbol;
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(
      abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), std::free);
  // Status 0 and a non-null buffer mean success; a plain C name fails to demangle and comes back
  // as given.
  return status == 0 && out ? std::string(out.get()) : symbol;
}

StackFrame parseBacktraceLine(const std::string& line) {
  // For "app(_Z3foov+0x1a) [0x401234]" this gives module "app", function "foo()" and address
  // 0x401234; the offset group is matched but not kept.
  static const std::regex pattern(
      R"(^(.*?)\(([^()+]*)(?:\+(0x[0-9a-fA-F]+))?\)\s*\[(0x[0-9a-fA-F]+)\]\s*$)");
  StackFrame frame;
  std::smatch m;
  if (std::regex_match(line, m, pattern)) {
    frame.module = m[1].str();
    frame.function = demangle(m[2].str());
    frame.address = static_cast<std::uintptr_t>(std::strtoull(m[4].str().c_str(), nullptr, 16));
  } else {
    frame.function = line;
  }
  return frame;
}

namespace {

// Deeper stacks keep only the innermost 64 frames.
constexpr int kMaxFrames = 64;

using Resolve = bool (*)(void* const*, int, std::vector<RawFrame>*);

// The symbols module's entry point, loaded by the first trace of the run;
// null without it (the trace then names functions through the dynamic
// symbol table only).
Resolve resolver() {
  static std::once_flag once;
  static Resolve resolve = nullptr;
  // Tried once per run; a load failure is not retried.
  std::call_once(once, [] {
    try {
      resolve = reinterpret_cast<Resolve>(
          platform::loadModuleSymbol("libpennalo_symbols.so", "pennalo_symbols_resolve"));
    } catch (const std::exception&) {
      resolve = nullptr;
    }
  });
  return resolve;
}

bool symbolise(void* const* addresses, int count, StackTrace& out) {
  Resolve resolve = resolver();
  std::vector<RawFrame> frames;
  // A frame count different from count is treated as failure, and out is left untouched for the
  // fallback.
  if (resolve == nullptr || !resolve(addresses, count, &frames) ||
      frames.size() != static_cast<std::size_t>(count))
    return false;
  for (int i = 0; i < count; ++i) {
    StackFrame frame;
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    frame.function = demangle(frames[i].symbol);
    frame.module = std::move(frames[i].module);
    frame.file = std::move(frames[i].file);
    frame.line = frames[i].line;
    out.push_back(std::move(frame));
  }
  return true;
}

}  // namespace

__attribute__((noinline)) StackTrace currentStackTrace(int skip) {
  void* addresses[kMaxFrames];
  int count = backtrace(addresses, kMaxFrames);
  // noinline keeps this function's own frame on the stack, so skipping one entry removes it; a
  // negative skip acts as 0. With skip 2 and 10 addresses, entries 3 to 9 are kept.
  int first = 1 + (skip > 0 ? skip : 0);  // this function itself
  if (first >= count) return {};
  StackTrace trace;
  if (symbolise(addresses + first, count - first, trace)) return trace;
  trace.clear();
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(addresses, count), std::free);
  for (int i = first; i < count; ++i) {
    // Without backtrace_symbols output, a frame carries only its address.
    StackFrame frame = symbols ? parseBacktraceLine(symbols.get()[i]) : StackFrame{};
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    trace.push_back(std::move(frame));
  }
  return trace;
}

}  // namespace pennalo::crash
