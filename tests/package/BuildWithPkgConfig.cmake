# Run by CTest in script mode: install, compile a program with the flags
# pkg-config gives for the installed kv248, run it.
set(STRIP ON)
include("${CMAKE_CURRENT_LIST_DIR}/Run.cmake")

file(REMOVE_RECURSE "${PREFIX}" "${PREFIX}-moved" "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
file(GLOB_RECURSE pc_files "${PREFIX}/*/kv248.pc")
if(NOT pc_files)
  message(FATAL_ERROR "no kv248.pc installed under ${PREFIX}")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
# The installed tree moved: the .pc file's paths are relative to it.
file(RENAME "${PREFIX}" "${PREFIX}-moved")
string(REPLACE "${PREFIX}" "${PREFIX}-moved" pc_dir "${pc_dir}")
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run(pkg-config --cflags --libs kv248)
separate_arguments(flags UNIX_COMMAND "${last_output}")
# The build's own flags come as one string each (a sanitizer build's hold several).
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
run(${CXX_COMPILER} -std=c++17 ${cxx_flags} "${SOURCE}" -o "${WORK}/consumer" ${flags} ${linker_flags})
run("${WORK}/consumer" "${MODEL}" "${WORK}/out.png")
if(NOT last_output STREQUAL "1 objects, 572 triangles")
  message(FATAL_ERROR "unexpected output: '${last_output}'")
endif()
file(REMOVE_RECURSE "${PREFIX}-moved")
