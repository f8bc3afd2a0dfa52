/*
 * Counts the heap bytes in use and their highest total as blocks are allocated and released. Under
 * AddressSanitizer it registers hooks with the sanitizer's runtime; otherwise it defines the C
 * allocation functions itself and forwards them to glibc's own entry points. Both routes feed
 * added and removed, which update two shared atomics that AllocationCounter reads.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV248_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV248_COUNT_WITH_SANITIZER_HOOKS 1
#endif

namespace {

// Constant-initialised, so allocations made before dynamic initialisers run can already be
// counted.
std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> highest{0};

void added(std::size_t bytes)
{
    const std::int64_t now = inUse.fetch_add(std::int64_t(bytes), std::memory_order_relaxed) + std::int64_t(bytes);
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    // Raises the peak only while it is lower; a failed exchange reloads seen. With a peak of 120
    // and now at 150, another thread storing 170 first ends the loop and 170 stays.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void removed(std::size_t bytes)
{
    inUse.fetch_sub(std::int64_t(bytes), std::memory_order_relaxed);
}

} // namespace

namespace kv248::instrument {

std::int64_t AllocationCounter::current() { return inUse.load(); }
std::int64_t AllocationCounter::peak() { return highest.load(); }
void AllocationCounter::resetPeak() { highest.store(inUse.load()); }

} // namespace kv248::instrument

#ifdef KV248_COUNT_WITH_SANITIZER_HOOKS

// Declared here: GCC does not install the sanitizer interface headers.
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
}

namespace {

void onAllocate(const volatile void*, std::size_t size)
{
    added(size);
}

void onFree(const volatile void* pointer)
{
    // Called before the block is released, so its size is still known.
    if (pointer)
        removed(__sanitizer_get_allocated_size(pointer));
}

// Initialised for its effect: counting starts once this call has installed the hooks.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);

} // namespace

#else

#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Counts the usable size, which may exceed the request, because free can ask for the same figure
// again; null from a failed allocation adds nothing.
void* counted(void* pointer)
{
    if (pointer)
        added(malloc_usable_size(pointer));
    return pointer;
}

} // namespace

extern "C" {

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }

void* realloc(void* pointer, std::size_t size)
{
    // Read before the call, as the old block may be gone after it.
    const std::size_t before = pointer ? malloc_usable_size(pointer) : 0;
    void* moved = __libc_realloc(pointer, size);
    // A failed realloc keeps the old block; a realloc to 0 frees it.
    if (moved || size == 0) {
        removed(before);
        counted(moved);
    }
    return moved;
}

void free(void* pointer)
{
    if (pointer)
        removed(malloc_usable_size(pointer));
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) { return counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    // The block is already counted inside memalign; on failure *out keeps its value.
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t size) { return memalign(4096, size); }

} // extern "C"

#endif
