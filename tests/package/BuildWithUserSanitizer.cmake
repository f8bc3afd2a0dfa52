# Run by CTest in script mode: configure a scratch tree with the user's own
# -fsanitize=address in the compiler flags and build what runs at build time
# (the frame recorder writes the replay benchmark's source): the build must
# not depend on the sanitizer options it is given.
include("${CMAKE_CURRENT_LIST_DIR}/Run.cmake")

file(REMOVE_RECURSE "${SCRATCH}")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH}" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
  "-DCMAKE_CXX_FLAGS=-fsanitize=address -fno-omit-frame-pointer" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address"
  -DKV248_BUILD_EXAMPLES=OFF)
run(${CMAKE_COMMAND} --build "${SCRATCH}" --target frame_bench)
file(REMOVE_RECURSE "${SCRATCH}")
