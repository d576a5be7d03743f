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

# A module of the app: a library of ours wrapping a large platform library,
# loaded on first use (lib/platform/modules/module_loader.h). `FOR` is the
# part that loads it: whatever links that part gets the module built beside it.
#   pennalo_add_module(TARGET OUTPUT_NAME name FOR part SOURCES ... DEPS ...
#                      [LINK_OPTIONS ...])
function(pennalo_add_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;FOR" "SOURCES;DEPS;LINK_OPTIONS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME} PREFIX lib)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/lib)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  target_link_options(${target} PRIVATE -Wl,--no-undefined ${ARG_LINK_OPTIONS})
  pennalo_strict(${target})
  add_dependencies(${ARG_FOR} ${target})
endfunction()
