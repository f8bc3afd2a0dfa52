/// @file
/// @brief Page faults in the benchmarks that compare a reader with the floor of reading its file: both sides must get their blocks from the heap alike.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

namespace kv248::bench {

/// Keeps freed blocks of up to 32 MiB in the heap. glibc's thresholds follow
/// what was freed last, so left to itself it sometimes gives a large block
/// back to the system on free (after the benchmarks interleaved at random
/// freed other sizes), and then one side alone pays for fresh pages, thousands
/// of faults an iteration. Call it once, before the benchmarks run; the
/// `faults` counter shows that it holds.
inline void keepFreedBlocksInTheHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

/// Minor page faults of this process so far.
inline long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/// Sets the `faults` counter: the minor page faults an iteration since `before`.
inline void countFaults(benchmark::State& state, long before)
{
    state.counters["faults"] = benchmark::Counter(double(minorFaults() - before), benchmark::Counter::kAvgIterations);
}

} // namespace kv248::bench
