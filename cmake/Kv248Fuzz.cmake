# kv248_add_fuzzer(NAME
#                  SOURCES harness.cpp...
#                  CORPUS dir
#                  [LIBRARIES lib...])
#
# A harness defines LLVMFuzzerTestOneInput. Two programs are made from it:
#  - NAME_replay (always, with tests on): runs every file of CORPUS through
#    the harness once; registered as the CTest test fuzz.NAME.replay, so the
#    corpus is an ordinary regression test in every build, sanitizers included;
#  - NAME (with KV248_BUILD_FUZZERS and clang): the libFuzzer program, built
#    with -fsanitize=fuzzer,address,undefined, e.g.
#      build-fuzz/fuzz/<subsystem>/NAME -max_total_time=600 <its corpus directory>
function(kv248_add_fuzzer name)
  cmake_parse_arguments(FUZZ "" "CORPUS" "SOURCES;LIBRARIES" ${ARGN})
  if(KV248_BUILD_TESTS)
    add_executable(${name}_replay ${FUZZ_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE kv248 ${FUZZ_LIBRARIES})
    target_compile_options(${name}_replay PRIVATE ${KV248_WARNINGS})
    add_test(NAME fuzz.${name}.replay COMMAND ${name}_replay ${FUZZ_CORPUS})
    set_tests_properties(fuzz.${name}.replay PROPERTIES TIMEOUT 600 LABELS gl)
  endif()
  if(KV248_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "KV248_BUILD_FUZZERS needs clang (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    add_executable(${name} ${FUZZ_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE kv248 ${FUZZ_LIBRARIES})
  endif()
endfunction()
