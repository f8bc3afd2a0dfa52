/// @file
/// @brief Counts the heap bytes in use, process-wide, and their peak, for tests, benchmarks and fuzzers.
#pragma once

#include <cstdint>

namespace kv248::instrument {

/// Every allocation of the process is counted, those made inside shared
/// libraries (the GL driver, assimp, lib3ds) included. Without a sanitizer
/// the program's malloc family is replaced by counting forwarders to the C
/// library's own; under AddressSanitizer, whose allocator must stay in
/// charge, its allocation hooks count instead.
///
/// Counts are signed: memory allocated before the counter was installed may
/// be freed while it runs, so only differences between readings mean
/// anything.
struct AllocationCounter {
    /// Bytes in use now.
    static std::int64_t current();
    /// Highest `current()` since the last resetPeak().
    static std::int64_t peak();
    /// Starts a new peak from `current()`.
    static void resetPeak();
};

/// Measures the peak heap of one piece of work: the highest number of bytes
/// in use above what was in use when the scope began.
class PeakAllocationScope {
public:
    PeakAllocationScope() : base_(AllocationCounter::current()) { AllocationCounter::resetPeak(); }
    std::int64_t peakBytes() const { return AllocationCounter::peak() - base_; }
    std::int64_t keptBytes() const { return AllocationCounter::current() - base_; }

private:
    std::int64_t base_;
};

} // namespace kv248::instrument
