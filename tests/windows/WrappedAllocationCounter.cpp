// The heap counter of src/instrument/AllocationCounter.h for the Windows
// build. MinGW's C runtime (msvcrt.dll) cannot have its malloc replaced, so
// the test programs are linked with --wrap for the malloc family instead
// (the kv248_allocation_counter target carries the options): every call from
// the program's own code, the static C++ runtime's operator new included,
// comes here and is counted by the block size the runtime reports. What
// system DLLs allocate for themselves (the GL driver's memory among it) is
// not seen, so on Windows a bound covers the toolkit's own heap.

#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

#include <malloc.h>

namespace {

std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> highest{0};

void* added(void* block)
{
    if (!block)
        return block;
    const auto bytes = static_cast<std::int64_t>(_msize(block));
    const std::int64_t now = inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return block;
}

void removed(void* block)
{
    if (block)
        inUse.fetch_sub(static_cast<std::int64_t>(_msize(block)), std::memory_order_relaxed);
}

} // namespace

namespace kv248::instrument {

std::int64_t AllocationCounter::current() { return inUse.load(); }
std::int64_t AllocationCounter::peak() { return highest.load(); }
void AllocationCounter::resetPeak() { highest.store(inUse.load()); }

} // namespace kv248::instrument

extern "C" {

void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);

void* __wrap_malloc(std::size_t size) { return added(__real_malloc(size)); }

void* __wrap_calloc(std::size_t count, std::size_t size) { return added(__real_calloc(count, size)); }

void* __wrap_realloc(void* block, std::size_t size)
{
    const std::int64_t before = block ? static_cast<std::int64_t>(_msize(block)) : 0;
    void* moved = __real_realloc(block, size);
    // A failed realloc keeps the old block; a realloc to 0 frees it.
    if (moved || size == 0) {
        inUse.fetch_sub(before, std::memory_order_relaxed);
        added(moved);
    }
    return moved;
}

void __wrap_free(void* block)
{
    removed(block);
    __real_free(block);
}

} // extern "C"
