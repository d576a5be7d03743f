/*
 * Sets process-wide UI state in order: error boundary, assets path, bundled fonts, theme, then
 * scroll behaviour. It then builds the RootView with a route generator that forwards each
 * RouteSettings to an AppRouter built from the supplied screens.
 */
#include "ui/widgets/pennalo_app_view.h"

#include "toolkit/error_boundary.h"
#include "ui/resources/fonts.h"
#include "ui/resources/pennalo_scroll_behavior.h"
#include "ui/resources/theme_manager.h"

namespace pennalo {

std::unique_ptr<toolkit::RootView> buildPennaloRootView(async::HolderRegistry& holders,
                                                        ScreenBuilders screens,
                                                        const std::filesystem::path& assetsPath,
                                                        const toolkit::Services* services) {
  toolkit::installErrorBoundary();
  toolkit::setAssetsPath(assetsPath);
  // The fonts are looked up under the assets path, so they are registered only after it is known.
  registerBundledFonts(assetsPath / "fonts");
  applyTheme(ThemeManager::generateTheme());
  PennaloScrollBehavior::install();
  // The router is shared into the route lambda, so it lives as long as the root view keeps that
  // lambda.
  auto router = std::make_shared<const AppRouter>(std::move(screens));
  return std::make_unique<toolkit::RootView>(
      holders,
      [router](const toolkit::RouteSettings& settings) {
        return router->onGenerateRoute(settings);
      },
      toolkit::RootViewConfig{"Pennalo", "/"}, services);
}

}  // namespace pennalo
