/// @file
/// @brief Counts the heap bytes in use, process-wide, and their peak.
#pragma once

#include <cstddef>

namespace kv248::bench {

/// The program's malloc family is replaced by counting forwarders to the C
/// library's own, so that allocations made inside shared libraries (assimp,
/// lib3ds, the GL driver) count as well.
struct AllocationCounter {
    /// Bytes in use now.
    static std::size_t current();
    /// Highest `current()` since the last resetPeak().
    static std::size_t peak();
    static void resetPeak();
};

} // namespace kv248::bench
