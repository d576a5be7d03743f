// The app's root view, put together: the theme and the bundled fonts
// applied, the mascot's assets found, lists draggable with the mouse, the
// route table installed with the screens the composition root supplies, and
// the navigator started at "/". Title "Pennalo", German locale.
//
// `holders` and `services` (the platform services screens reach through the
// root view) must outlive the view. `assetsPath` is the engine's assets
// directory (pennalo_project_get_assets_path).
#pragma once

#include <filesystem>
#include <memory>

#include "async/holder_registry.h"
#include "data/router/app_router.h"
#include "toolkit/root_view.h"

namespace pennalo {

std::unique_ptr<toolkit::RootView> buildPennaloRootView(
    async::HolderRegistry& holders, ScreenBuilders screens, const std::filesystem::path& assetsPath,
    const toolkit::Services* services = nullptr);

}  // namespace pennalo
