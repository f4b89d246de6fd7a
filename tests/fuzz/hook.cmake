# Injected into the bridge's own CMake project by scripts/fuzz
# (CMAKE_PROJECT_INCLUDE): once the project's targets exist, add one libFuzzer
# binary per tests/fuzz/*_fuzz.cpp, linked to the instrumented library.
cmake_language(DEFER CALL include ${CMAKE_SOURCE_DIR}/tests/fuzz/targets.cmake)
