# Warnings as errors on our own code; applied per target with pennalo_strict().
function(pennalo_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

if(PENNALO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A static part of the app library: compiled once, linked into libpennalo_app.so
# and directly into the tests that exercise it.
#   pennalo_add_library(NAME SOURCES ... DEPS ...)
function(pennalo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/lib ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  pennalo_strict(${name})
  set_property(GLOBAL APPEND PROPERTY PENNALO_APP_PARTS ${name})
endfunction()
