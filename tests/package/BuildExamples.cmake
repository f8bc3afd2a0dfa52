# Run by CTest in script mode: install, build the examples installed beside
# the package (EXAMPLES_DIR under the prefix) as a project of their own
# against it, run its GL-free example.
include("${CMAKE_CURRENT_LIST_DIR}/Run.cmake")

file(REMOVE_RECURSE "${PREFIX}" "${EXAMPLES_BUILD}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
set(EXAMPLES_SOURCE "${PREFIX}/${EXAMPLES_DIR}")
# Every file of the checkout's examples is installed, and as it is.
file(GLOB checkout RELATIVE "${EXAMPLES_CHECKOUT}" "${EXAMPLES_CHECKOUT}/*")
foreach(name IN LISTS checkout)
  if(NOT EXISTS "${EXAMPLES_SOURCE}/${name}")
    message(FATAL_ERROR "examples/${name} is not installed in ${EXAMPLES_SOURCE}")
  endif()
  file(SHA256 "${EXAMPLES_CHECKOUT}/${name}" wanted)
  file(SHA256 "${EXAMPLES_SOURCE}/${name}" installed)
  if(NOT wanted STREQUAL installed)
    message(FATAL_ERROR "${EXAMPLES_SOURCE}/${name} differs from examples/${name}")
  endif()
endforeach()
run(${CMAKE_COMMAND} -S "${EXAMPLES_SOURCE}" -B "${EXAMPLES_BUILD}" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build "${EXAMPLES_BUILD}")
foreach(program model-contents model-picture turning-model)
  if(NOT EXISTS "${EXAMPLES_BUILD}/${program}")
    message(FATAL_ERROR "${program} was not built against the installed package")
  endif()
endforeach()
run("${EXAMPLES_BUILD}/model-contents" "${MODEL}")
if(NOT last_output MATCHES "^[^\n]*: 1 objects, 572 triangles, 1 materials\n")
  message(FATAL_ERROR "unexpected output: '${last_output}'")
endif()
