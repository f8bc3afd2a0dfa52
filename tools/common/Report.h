/// @file
/// @brief The tools' one style of message, "program: message" on standard error, apart from their command line.
#pragma once

#include <string>

namespace kv248::tools {

/// Writes "program: message" as one line on standard error.
void report(const std::string& program, const std::string& message);

} // namespace kv248::tools
