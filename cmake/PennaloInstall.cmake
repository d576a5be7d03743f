# The installed layout (`cmake --install build --prefix P`, the .deb):
#   P/bin/pennalo                 symbolic link to the launcher
#   P/lib/pennalo/                the launcher, pennalo_background, the engine,
#                                 the app library, the modules loaded on first use
#                                 (web view, calendar, video, symbols), the plug-ins
#   P/share/pennalo/assets/       fonts, pictures, the mascot, injected scripts
#   P/share/applications, P/share/metainfo, P/share/icons/hicolor   (packaging/)
# Everything is found relative to the launcher (engine/pennalo_project.c), so
# the tree can be moved as a whole. The build tree's bundle keeps its own
# layout (build/bundle: the launcher, lib/, data/assets).
set(PENNALO_INSTALL_BIN_DIR bin)
set(PENNALO_INSTALL_PRIVATE_DIR lib/pennalo)
set(PENNALO_INSTALL_ASSETS_DIR share/pennalo/assets)

# The assets seen from the private folder ("../../share/pennalo/assets").
file(RELATIVE_PATH PENNALO_INSTALLED_ASSETS /prefix/${PENNALO_INSTALL_PRIVATE_DIR}
  /prefix/${PENNALO_INSTALL_ASSETS_DIR})
# The launcher seen from bin/ ("../lib/pennalo/pennalo_launcher").
file(RELATIVE_PATH PENNALO_INSTALLED_LAUNCHER /prefix/${PENNALO_INSTALL_BIN_DIR}
  /prefix/${PENNALO_INSTALL_PRIVATE_DIR}/pennalo_launcher)

# Installs shared libraries and modules of the app into the private folder;
# they find each other there ($ORIGIN), never in the build tree.
function(pennalo_install_private_libraries)
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${ARGN} LIBRARY DESTINATION ${PENNALO_INSTALL_PRIVATE_DIR} COMPONENT app)
endfunction()
