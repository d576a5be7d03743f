#include "platform/crash/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <regex>

#ifdef PENNALO_HAVE_LIBDW
#include <elfutils/libdwfl.h>
#endif

namespace pennalo::crash {

std::string demangle(const std::string& symbol) {
  if (symbol.empty()) return symbol;
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(
      abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : symbol;
}

StackFrame parseBacktraceLine(const std::string& line) {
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

constexpr int kMaxFrames = 64;

#ifdef PENNALO_HAVE_LIBDW
// Only debug information inside the loaded files is used: no search of
// separate debug files, and never a debuginfod download (the standard
// callback would contact the servers in DEBUGINFOD_URLS and takes long).
int noSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*,
                        GElf_Word, char**) {
  return -1;
}

// Reads the modules of this process fresh for every trace: libraries may have
// been loaded since the last one, and traces are rare.
bool symbolise(void* const* addresses, int count, StackTrace& out) {
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = noSeparateDebugInfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  std::unique_ptr<Dwfl, void (*)(Dwfl*)> dwfl(dwfl_begin(&callbacks), dwfl_end);
  if (!dwfl) return false;
  if (dwfl_linux_proc_report(dwfl.get(), getpid()) != 0) return false;
  if (dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0) return false;
  for (int i = 0; i < count; ++i) {
    StackFrame frame;
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    // Every address is a return address, just after its call; look up the
    // call itself.
    Dwarf_Addr pc = frame.address - 1;
    if (Dwfl_Module* module = dwfl_addrmodule(dwfl.get(), pc)) {
      const char* main_file = nullptr;
      const char* name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &main_file, nullptr);
      frame.module = main_file != nullptr ? main_file : (name != nullptr ? name : "");
      if (const char* symbol = dwfl_module_addrname(module, pc)) frame.function = demangle(symbol);
      if (Dwfl_Line* line = dwfl_module_getsrc(module, pc)) {
        int lineno = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &lineno, nullptr, nullptr, nullptr)) {
          frame.file = file;
          frame.line = lineno;
        }
      }
    }
    out.push_back(std::move(frame));
  }
  return true;
}
#endif

}  // namespace

__attribute__((noinline)) StackTrace currentStackTrace(int skip) {
  void* addresses[kMaxFrames];
  int count = backtrace(addresses, kMaxFrames);
  int first = 1 + (skip > 0 ? skip : 0);  // this function itself
  if (first >= count) return {};
  StackTrace trace;
#ifdef PENNALO_HAVE_LIBDW
  if (symbolise(addresses + first, count - first, trace)) return trace;
  trace.clear();
#endif
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(addresses, count), std::free);
  for (int i = first; i < count; ++i) {
    StackFrame frame = symbols ? parseBacktraceLine(symbols.get()[i]) : StackFrame{};
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    trace.push_back(std::move(frame));
  }
  return trace;
}

}  // namespace pennalo::crash
