# Run by CTest in script mode: install, build examples/ as a project of its
# own against the installed package, run its GL-free example.
include("${CMAKE_CURRENT_LIST_DIR}/Run.cmake")

file(REMOVE_RECURSE "${PREFIX}" "${EXAMPLES_BUILD}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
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
