// The app's modules: libraries of ours that wrap a large platform library
// (WebKitGTK, Evolution Data Server, GStreamer, libdw) and are loaded the
// first time that service is used, so a run that never uses it never maps
// the library, its dependencies and their relocations.
//
// A module is found beside the library or program holding this code, then in
// its lib/ folder (the build bundle keeps programs above lib/), then by its
// bare name through the dynamic loader's search (the program's run path:
// tests find the build bundle's modules that way). Loaded modules stay
// mapped for the rest of the run.
#pragma once

#include <string>

namespace pennalo::platform {

// Loads the module `fileName` (once; later calls find it loaded) and returns
// its entry point `symbol`. Throws std::runtime_error, naming the module and
// the loader's reason, when it cannot be loaded or has no such entry point.
// Thread-safe; never call it from a signal handler.
void* loadModuleSymbol(const std::string& fileName, const std::string& symbol);

// Whether a library whose file name contains `namePart` is mapped into this
// process now (for tests and the start-up benchmark's checks).
bool libraryMapped(const std::string& namePart);

}  // namespace pennalo::platform
