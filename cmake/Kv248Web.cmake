# The web build, made with Emscripten (emcmake): the library compiled to
# wasm, and two static pages on it, kv248-example.html (the demonstration)
# and kv248-view.html (the model viewer), written into the build tree's top
# with their .js and .wasm. Included by the top CMakeLists.txt, which goes no
# further for this build: no tests, tools, benchmarks or packages here (the
# pages' tests run from the desktop tree, tests/web).

set(KV248_WARNINGS -Wall -Wextra -Wpedantic)

# GL and GLU are Emscripten's own, linked by emcc itself.
add_library(OpenGL::GL INTERFACE IMPORTED)
add_library(OpenGL::GLU INTERFACE IMPORTED)

# The header-only code the build takes from the host (stb, CLI11) is reached
# through links in the build tree: /usr/include itself would put the host's
# GL and C headers before Emscripten's.
set(KV248_WEB_HOST_INCLUDE "${PROJECT_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${KV248_WEB_HOST_INCLUDE}")
foreach(folder stb CLI)
  if(NOT EXISTS "/usr/include/${folder}")
    message(FATAL_ERROR "/usr/include/${folder} not found: install libstb-dev and libcli11-dev")
  endif()
  if(NOT EXISTS "${KV248_WEB_HOST_INCLUDE}/${folder}")
    file(CREATE_LINK "/usr/include/${folder}" "${KV248_WEB_HOST_INCLUDE}/${folder}" SYMBOLIC)
  endif()
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE "${KV248_WEB_HOST_INCLUDE}")

# What the browser's emulated GL lacks is made good in one place,
# kv248/platform/WebGL.h, put before every source of this build.
add_compile_options(-include "${PROJECT_SOURCE_DIR}/src/kv248/platform/WebGL.h")

# A page is downloaded before it shows anything: the smallest code, whole
# program (link-time optimisation), unless a build type asks otherwise.
# Nothing on a page asks an object its type, so no type information either:
# it would carry the mangled names of every std::function's callable.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-Oz -flto -fno-rtti)
  add_link_options(-Oz -flto)
endif()

# Debian's emcc runs its JavaScript optimiser with the node installed here,
# which finds the optimiser's modules only through NODE_PATH.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# kv248_web_page(TARGET PAGE EXPORTS...): links TARGET as PAGE's program
# (PAGE.js and PAGE.wasm at the build tree's top) and copies the page
# itself, web/PAGE.html, beside them. EXPORTS are the C functions the page
# calls besides main.
function(kv248_web_page target page)
  set(exports "_main")
  foreach(name IN LISTS ARGN)
    string(APPEND exports ",_${name}")
  endforeach()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${page} SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
  target_link_options(${target} PRIVATE
    # OpenGL 1.1's fixed function, emulated on WebGL 1, in the canvas GLFW makes.
    -sLEGACY_GL_EMULATION=1 -sUSE_GLFW=3
    # The emulation copies client arrays and immediate-mode batches into
    # buffers of at most this size; a model's meshes need large ones.
    -sGL_MAX_TEMP_BUFFER_SIZE=33554432
    # The canvas keeps what was drawn, so that the page (and its tests) can read it back.
    -sGL_TESTING=1
    # The emulation's shortcuts skip state changes that it then draws without.
    -sGL_UNSAFE_OPTS=0
    -sALLOW_MEMORY_GROWTH=1
    -sFORCE_FILESYSTEM=1
    # Only a browser's page runs it; a small allocator does for a viewer's few large blocks.
    -sENVIRONMENT=web -sMALLOC=emmalloc
    "-sEXPORTED_FUNCTIONS=${exports}"
    "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,FS,UTF8ToString")
  configure_file("${PROJECT_SOURCE_DIR}/web/${page}.html" "${PROJECT_BINARY_DIR}/${page}.html" COPYONLY)
endfunction()

add_subdirectory(src/kv248)
add_subdirectory(src/app)
add_subdirectory(tools)
if(KV248_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
