# External libraries, as imported targets. Installed by scripts/install-deps.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gobject-2.0 gio-2.0 gio-unix-2.0 gmodule-2.0)
pkg_check_modules(GLIBMM REQUIRED IMPORTED_TARGET glibmm-2.4 giomm-2.4)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# The box frames' CRC-32 (zlib's, folded with carry-less multiplication).
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
# Playing the videos of the hidden pages.
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0)
pkg_check_modules(LIBDW IMPORTED_TARGET libdw)
# The device calendar (Evolution Data Server).
pkg_check_modules(ECAL REQUIRED IMPORTED_TARGET libecal-2.0 libedataserver-1.2)
# Registering the bundled fonts (ui/resources/fonts.cc).
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PANGOFC REQUIRED IMPORTED_TARGET pangofc pangocairo)

if(PENNALO_TESTS)
  find_package(GTest REQUIRED)
  # zlib's crc32, the reference the box checksum is tested against.
  find_package(ZLIB REQUIRED)
endif()
