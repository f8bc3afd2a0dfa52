/// @file
/// @brief What the texture harnesses share: one GL context, a private directory, and the memory bound they enforce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "AllocationCounter.h"

namespace kv248::fuzz {

/// Makes the run's headless context current (made on the first call and
/// never destroyed, as textures may outlive any input) and the run's private
/// directory (removed at exit); aborts when either cannot be made.
void startHarness();

/// Writes the input to `name` in the run's private directory; returns its path.
std::string writeInput(const char* name, const std::uint8_t* data, std::size_t size);

/// The path of `name` in the run's private directory.
std::string inputPath(const char* name);

/// The peak heap of one input may be at most `multiple` × its size plus
/// `constant` bytes; past that the harness aborts, so that the fuzzer keeps
/// the input. Measured while the object lives, every allocation of the
/// process counted, the GL driver's included.
class MemoryBound {
public:
    MemoryBound(std::size_t inputSize, std::uint64_t multiple, std::uint64_t constant);
    /// Aborts with a message when the bound was exceeded.
    ~MemoryBound();
    MemoryBound(const MemoryBound&) = delete;
    MemoryBound& operator=(const MemoryBound&) = delete;

private:
    instrument::PeakAllocationScope scope_;
    std::int64_t limit_;
    std::size_t inputSize_;
};

} // namespace kv248::fuzz
