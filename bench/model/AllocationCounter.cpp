/*
 * Replaces the C allocation functions with forwarders to glibc's own, keeping the heap bytes in
 * use and their peak in two atomics. Allocating calls pass their result to added; free and realloc
 * pass the old block to removed first. Both measure with malloc_usable_size, so the count follows
 * real block sizes, not requested ones.
 */
#include "AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> highest{0};

void added(void* pointer)
{
    if (!pointer)
        return;
    // fetch_add returns the total before the addition, so the size is added again to get the new
    // one.
    const std::size_t now = inUse.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed)
        + malloc_usable_size(pointer);
    std::size_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen: with now 100 and seen 80, a rival's 120 ends the loop and
    // stays.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void removed(void* pointer)
{
    if (pointer)
        inUse.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
}

} // namespace

namespace kv248::bench {

std::size_t AllocationCounter::current() { return inUse.load(); }
std::size_t AllocationCounter::peak() { return highest.load(); }
// Restarts from the bytes in use, not zero, so peak() is not below what is already held.
void AllocationCounter::resetPeak() { highest.store(inUse.load()); }

} // namespace kv248::bench

extern "C" {

void* malloc(std::size_t size)
{
    void* p = __libc_malloc(size);
    added(p);
    return p;
}

void* calloc(std::size_t count, std::size_t size)
{
    void* p = __libc_calloc(count, size);
    added(p);
    return p;
}

void* realloc(void* pointer, std::size_t size)
{
    // The old size must be read before the call, which may release the block.
    removed(pointer);
    void* p = __libc_realloc(pointer, size);
    // On failure the old block survives and is counted again; a null result for size 0 adds
    // nothing.
    added(p ? p : (size ? pointer : nullptr));
    return p;
}

void free(void* pointer)
{
    removed(pointer);
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t size) { return memalign(4096, size); }

} // extern "C"
