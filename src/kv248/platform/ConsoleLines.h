/// @file
/// @brief The scene nodes' lines on standard output and standard error, written through C++ streams where the program has them.
///
/// Internal to the library (not installed).
#pragma once

#include <string>

namespace kv248::detail {

/// Writes `text` and a newline to standard output and flushes it: through
/// std::cout and std::endl, so that a program that redirects std::cout gets
/// the line; through stdio in the web build, whose page carries no C++
/// streams (their locale tables weigh more than the model reader).
void writeOutputLine(const std::string& text);

/// Writes `text` to standard error as it is, without a newline (std::cerr,
/// or stdio's unbuffered stderr in the web build).
void writeError(const char* text);

} // namespace kv248::detail
