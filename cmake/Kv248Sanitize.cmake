# Sanitizer builds (KV248_SANITIZE) and fuzzing builds: every executable of
# the build is linked with kv248_sanitizer_defaults, which carries the
# sanitizer options and leak suppressions the programs start with.

# The default options and built-in suppressions, as an object library so its
# hooks are always part of the link.
function(kv248_add_sanitizer_defaults)
  file(READ "${PROJECT_SOURCE_DIR}/tests/lsan.supp" KV248_LSAN_SUPPRESSIONS)
  configure_file("${PROJECT_SOURCE_DIR}/src/instrument/SanitizerDefaults.cpp.in"
    "${PROJECT_BINARY_DIR}/generated/SanitizerDefaults.cpp" @ONLY)
  add_library(kv248_sanitizer_defaults OBJECT "${PROJECT_BINARY_DIR}/generated/SanitizerDefaults.cpp")
endfunction()

# Links kv248_sanitizer_defaults into every executable defined in `dir` and below.
function(kv248_link_sanitizer_defaults dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE kv248_sanitizer_defaults)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    kv248_link_sanitizer_defaults("${subdir}")
  endforeach()
endfunction()
