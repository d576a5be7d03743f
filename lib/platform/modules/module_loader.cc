#include "platform/modules/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace pennalo::platform {
namespace {

// The directory of the shared object (or program) that holds this code.
std::filesystem::path ownDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownDirectory), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::error_code ec;
  auto path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path() : path.parent_path();
}

void* open(const std::string& fileName, std::string& reasons) {
  std::vector<std::string> candidates;
  const std::filesystem::path own = ownDirectory();
  if (!own.empty()) {
    for (const auto& dir : {own, own / "lib"}) {
      std::error_code ec;
      if (std::filesystem::exists(dir / fileName, ec)) candidates.push_back(dir / fileName);
    }
  }
  candidates.push_back(fileName);
  for (const auto& candidate : candidates) {
    // Called here, not through GModule: a bare name is then searched in the
    // run path of the object holding this code. Local binding: the module's
    // symbols never stand in for the app's. Never unloaded.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module != nullptr) return module;
    if (!reasons.empty()) reasons += "; ";
    const char* reason = dlerror();
    reasons += reason != nullptr ? reason : "?";
  }
  return nullptr;
}

}  // namespace

void* loadModuleSymbol(const std::string& fileName, const std::string& symbol) {
  std::string reasons;
  // dlopen counts openings of the same file and is thread-safe.
  void* module = open(fileName, reasons);
  if (module == nullptr)
    throw std::runtime_error("cannot load the module " + fileName + ": " + reasons);
  void* entry = dlsym(module, symbol.c_str());
  if (entry == nullptr) {
    dlclose(module);
    throw std::runtime_error("the module " + fileName + " has no entry point " + symbol);
  }
  return entry;
}

bool libraryMapped(const std::string& namePart) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(namePart) != std::string::npos) return true;
  return false;
}

}  // namespace pennalo::platform
