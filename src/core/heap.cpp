#include "core/heap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BB_HEAP_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BB_HEAP_COUNTED 0
#endif
#endif
#if !defined(BB_HEAP_COUNTED) && defined(__GLIBC__)
#define BB_HEAP_COUNTED 1
#endif
#if !defined(BB_HEAP_COUNTED)
#define BB_HEAP_COUNTED 0
#endif

namespace bb {
namespace {

std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::int64_t> allocations{0};

// The calling thread's own share: what it allocated less what it freed, and the most of that since
// its mark. Plain thread-locals of the program itself (initial-exec), so that reaching them from
// inside malloc neither allocates nor locks.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t threadInUse = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t threadPeak = 0;

}  // namespace

bool HeapCounted() { return BB_HEAP_COUNTED != 0; }
std::int64_t HeapInUse() { return inUse.load(std::memory_order_relaxed); }
std::int64_t HeapPeak() { return peak.load(std::memory_order_relaxed); }
std::int64_t HeapAllocations() { return allocations.load(std::memory_order_relaxed); }

std::int64_t MarkHeapPeak() {
    const std::int64_t now = HeapInUse();
    peak.store(now, std::memory_order_relaxed);
    return now;
}

std::int64_t MarkThreadHeapPeak() {
    threadPeak = threadInUse;
    return threadInUse;
}
std::int64_t ThreadHeapPeak() { return threadPeak; }

void KeepFreedMemory() {
    // Served from the heap, never by a fresh mapping that is returned at free; and the heap's top
    // is not trimmed back, so the next buffer of the same size finds its pages in place.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace bb

#if BB_HEAP_COUNTED
// The allocation functions of the process are these: they count what glibc's own functions hand
// out (its usable size, so that a free subtracts exactly what the allocation added).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

void Added(void* p) {
    if (p == nullptr) return;
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    bb::allocations.fetch_add(1, std::memory_order_relaxed);
    const std::int64_t now = bb::inUse.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t seen = bb::peak.load(std::memory_order_relaxed);
    while (now > seen && !bb::peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    bb::threadInUse += size;
    if (bb::threadInUse > bb::threadPeak) bb::threadPeak = bb::threadInUse;
}

// Every block glibc hands out is aligned to two words. Anything else was never allocated (a
// stale or corrupted pointer): reading its header for the size could fault here, far from the
// cause, so it is left uncounted to glibc's free, which stops with "invalid pointer".
bool Allocated(const void* p) {
    return p != nullptr && reinterpret_cast<std::uintptr_t>(p) % (2 * sizeof(std::size_t)) == 0;
}

void Removed(void* p) {
    if (!Allocated(p)) return;
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    bb::inUse.fetch_sub(size, std::memory_order_relaxed);
    bb::threadInUse -= size;
}

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    Added(p);
    return p;
}

void free(void* p) {
    Removed(p);
    __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    Added(p);
    return p;
}

void* realloc(void* old, std::size_t size) {
    if (old != nullptr && size == 0) {  // glibc frees old and returns null
        Removed(old);
        return __libc_realloc(old, 0);
    }
    const auto before = Allocated(old) ? static_cast<std::int64_t>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, size);
    if (p == nullptr) return p;  // old is untouched
    bb::inUse.fetch_sub(before, std::memory_order_relaxed);
    bb::threadInUse -= before;
    Added(p);
    return p;
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    Added(p);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // A power of two and a multiple of the pointer's size (0 is neither).
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void* p = memalign(alignment, size);
    if (p == nullptr && size != 0) return 12;  // ENOMEM
    *out = p;
    return 0;
}

void* valloc(std::size_t size) { return memalign(PageSize(), size); }

// Left to glibc, it would allocate uncounted and the free would subtract what was never added.
void* pvalloc(std::size_t size) {
    const std::size_t page = PageSize();
    const std::size_t rounded = (size + page - 1) / page * page;
    if (rounded < size) return nullptr;  // no size that large
    return memalign(page, rounded == 0 ? page : rounded);
}

}  // extern "C"
#endif
