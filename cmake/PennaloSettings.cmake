# Build-time settings. Nothing is configured at run time: these cache variables
# become lib/constants/build_config.h (generated). The defaults describe the
# demo deployment served by pennalo-devserver on loopback; a production build
# passes its own values with -D.

set(PENNALO_DEMO_API_PORT 47443 CACHE STRING "Port of the demo Pennalo server")
set(PENNALO_DEMO_MOODLE_PORT 47444 CACHE STRING "Port of the demo Moodle site")

set(PENNALO_SERVER_BASE_URL "https://127.0.0.1:${PENNALO_DEMO_API_PORT}/api/pennalo/v3/index.php"
  CACHE STRING "Base address of the Pennalo server API v3")
set(PENNALO_CLIENT_KEY "DemoPNAkey0Pennalo0Devserver0Loopback0Only0x7Q2w9Z"
  CACHE STRING "The 50-character client key sent as the PNA header")
set(PENNALO_PINNED_CERTIFICATE "${PENNALO_DEVCERT_DIR}/ca.pem"
  CACHE FILEPATH "PEM file of the one certificate the server client trusts")
set(PENNALO_EXTRA_CA_FILE "${PENNALO_DEVCERT_DIR}/ca.pem"
  CACHE FILEPATH "Demo only: a CA added to the ordinary trust of the Moodle and crash clients (empty in production)")
set(PENNALO_CRASH_DSN "https://3f1c9a7d5e2b4c8a9d0e1f2a3b4c5d6e@127.0.0.1:${PENNALO_DEMO_API_PORT}/1"
  CACHE STRING "DSN of the crash-reporting project")
set(PENNALO_CRASH_TRACE_SAMPLE_RATE "1.0" CACHE STRING "Performance-trace sample rate")
set(PENNALO_MOODLE_URL "https://127.0.0.1:${PENNALO_DEMO_MOODLE_PORT}"
  CACHE STRING "The school's Moodle site")
set(PENNALO_LEGACY_BOX_KEY "PennaloLegacyBoxKeyDemo32Chars!!"
  CACHE STRING "The 32-character key of the previous generation's encrypted boxes")
set(PENNALO_APPLICATION_ID "com.quendrel.pennalo" CACHE STRING "Application identifier")
set(PENNALO_BACKGROUND_TASK_ID "com.quendrel.wachtolo" CACHE STRING "Background task name")
set(PENNALO_SITE_URL "https://127.0.0.1:${PENNALO_DEMO_API_PORT}/site" CACHE STRING "The maker's web site")
# (After PENNALO_SITE_URL: the defaults below are built from it.)
set(PENNALO_MOODLE_PICTURE_URL "${PENNALO_SITE_URL}/moodle.png"
  CACHE STRING "The fixed Moodle picture of the credentials card and screen")
set(PENNALO_SCREENSHOT_URL "${PENNALO_SITE_URL}/screenshots"
  CACHE STRING "Where packaging/screenshots/*.png are published (AppStream metainfo)")
set(PENNALO_PRIVACY_URL "${PENNALO_SITE_URL}/datenschutz" CACHE STRING "Privacy statement")
set(PENNALO_TERMS_URL "${PENNALO_SITE_URL}/nutzungsbedingungen" CACHE STRING "Terms of use")
set(PENNALO_QUARK_QUARK_VIDEO_URL "${PENNALO_SITE_URL}/videos/quark-quark.ogv"
  CACHE STRING "The first video of the maker's site (hidden page)")
set(PENNALO_ANSELM_KORVIN_VIDEO_URL "${PENNALO_SITE_URL}/videos/anselm-korvin.ogv"
  CACHE STRING "The second video of the maker's site (hidden page)")
# The About screen: who made the app, how to reach them, and what each major
# version was built with.
set(PENNALO_DEVELOPER_NAME "Quirin Endrel" CACHE STRING "The developer's name (About screen)")
set(PENNALO_DEVELOPER_EMAIL "kontakt@quendrel.example" CACHE STRING "The developer's contact e-mail address")
set(PENNALO_DEVELOPER_CHAT "Matrix: @quendrel:quendrel.example" CACHE STRING "The developer's chat contact (service and handle)")
set(PENNALO_CONTACT_PICTURE_URL "${PENNALO_SITE_URL}/kontakt.png" CACHE STRING "The contact picture of the About screen")
set(PENNALO_VERSION4_TOOLS "Gebaut mit C++20, GTK 3 und libsoup 3" CACHE STRING "Tools line of the 4.0.0 card")
set(PENNALO_VERSION3_TOOLS "Gebaut mit C++17 und GTK 3" CACHE STRING "Tools line of the 3.0.0 card")
set(PENNALO_VERSION2_TOOLS "Gebaut mit C++17 und GTK 3" CACHE STRING "Tools line of the 2.0.0 card")
set(PENNALO_VERSION1_TOOLS "Gebaut mit Java" CACHE STRING "Tools line of the 1.0.0 card")
set(PENNALO_INTRANET_URL "https://127.0.0.1:${PENNALO_DEMO_API_PORT}/site/intranet" CACHE STRING "The school's intranet")
set(PENNALO_SCHOOL_WEBSITE_URL "https://127.0.0.1:${PENNALO_DEMO_API_PORT}/site/schule" CACHE STRING "The school's web site")

if(NOT EXISTS "${PENNALO_PINNED_CERTIFICATE}")
  message(FATAL_ERROR "PENNALO_PINNED_CERTIFICATE does not exist: ${PENNALO_PINNED_CERTIFICATE}")
endif()
string(LENGTH "${PENNALO_CLIENT_KEY}" _len)
if(NOT _len EQUAL 50)
  message(FATAL_ERROR "PENNALO_CLIENT_KEY must have 50 characters")
endif()
string(LENGTH "${PENNALO_LEGACY_BOX_KEY}" _len)
if(NOT _len EQUAL 32)
  message(FATAL_ERROR "PENNALO_LEGACY_BOX_KEY must have 32 characters")
endif()

# Turns a file into a C++ byte array definition: pennalo_embed_file(IN OUT SYMBOL NAMESPACE)
function(pennalo_embed_file in out symbol ns)
  file(READ "${in}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${out}.tmp"
    "// Generated from ${in}; do not edit.\n#include <cstddef>\n#include <cstdint>\n"
    "namespace ${ns} {\nextern const std::uint8_t ${symbol}[${size}] = {${bytes}};\n"
    "extern const std::size_t ${symbol}_SIZE = ${size};\n}\n")
  configure_file("${out}.tmp" "${out}" COPYONLY)
endfunction()

set(PENNALO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/lib/constants/build_config.h.in
  ${PENNALO_GENERATED_DIR}/constants/build_config.h @ONLY)
pennalo_embed_file("${PENNALO_PINNED_CERTIFICATE}"
  ${PENNALO_GENERATED_DIR}/constants/quendrel_certificate_data.cc QUENDREL_CERTIFICATE pennalo)
if(PENNALO_EXTRA_CA_FILE)
  pennalo_embed_file("${PENNALO_EXTRA_CA_FILE}"
    ${PENNALO_GENERATED_DIR}/constants/extra_ca_data.cc EXTRA_CA_CERTIFICATE pennalo)
else()
  file(WRITE ${PENNALO_GENERATED_DIR}/constants/extra_ca_data.cc.tmp
    "#include <cstddef>\n#include <cstdint>\nnamespace pennalo {\n"
    "extern const std::uint8_t EXTRA_CA_CERTIFICATE[1] = {0};\nextern const std::size_t EXTRA_CA_CERTIFICATE_SIZE = 0;\n}\n")
  configure_file(${PENNALO_GENERATED_DIR}/constants/extra_ca_data.cc.tmp
    ${PENNALO_GENERATED_DIR}/constants/extra_ca_data.cc COPYONLY)
endif()
