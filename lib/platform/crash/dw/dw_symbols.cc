// The symbols module (libpennalo_symbols.so): file, line and function of
// return addresses through libdw, from the debug information inside the
// loaded files.
#include <elfutils/libdwfl.h>
#include <gmodule.h>
#include <unistd.h>

#include <memory>

#include "platform/crash/symbolizer.h"

namespace {

// Only debug information inside the loaded files is used: no search of
// separate debug files, and never a debuginfod download (the standard
// callback would contact the servers in DEBUGINFOD_URLS and takes long).
int noSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*,
                        GElf_Word, char**) {
  return -1;
}

}  // namespace

// Reads the modules of this process fresh for every trace: libraries may have
// been loaded since the last one, and traces are rare.
extern "C" G_MODULE_EXPORT bool pennalo_symbols_resolve(
    void* const* addresses, int count, std::vector<pennalo::crash::RawFrame>* out) {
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
    pennalo::crash::RawFrame frame;
    // Every address is a return address, just after its call; look up the
    // call itself.
    Dwarf_Addr pc = reinterpret_cast<Dwarf_Addr>(addresses[i]) - 1;
    if (Dwfl_Module* module = dwfl_addrmodule(dwfl.get(), pc)) {
      const char* main_file = nullptr;
      const char* name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &main_file, nullptr);
      frame.module = main_file != nullptr ? main_file : (name != nullptr ? name : "");
      if (const char* symbol = dwfl_module_addrname(module, pc)) frame.symbol = symbol;
      if (Dwfl_Line* line = dwfl_module_getsrc(module, pc)) {
        int lineno = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &lineno, nullptr, nullptr, nullptr)) {
          frame.file = file;
          frame.line = lineno;
        }
      }
    }
    out->push_back(std::move(frame));
  }
  return true;
}
