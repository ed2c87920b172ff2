// The counted heap: every allocation path adds what its free takes away, and the aligned paths
// refuse what glibc refuses.
#include "core/heap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <unistd.h>

namespace {

TEST(Heap, EveryAllocationPathIsCountedAndFreedToTheSameFigure) {
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const struct {
        const char* name;
        std::function<void*()> allocate;
        std::size_t alignment;
    } cases[] = {
        {"malloc", [] { return std::malloc(5000); }, 16},
        {"calloc", [] { return std::calloc(10, 500); }, 16},
        {"realloc", [] { return std::realloc(std::malloc(10), 5000); }, 16},
        {"aligned_alloc", [] { return std::aligned_alloc(256, 5120); }, 256},
        {"memalign", [] { return memalign(64, 5000); }, 64},
        {"posix_memalign",
         [] {
             void* p = nullptr;
             return posix_memalign(&p, 128, 5000) == 0 ? p : nullptr;
         },
         128},
        {"valloc", [] { return valloc(5000); }, page},
        {"pvalloc", [] { return pvalloc(5000); }, page},
    };
    for (const auto& c : cases) {
        const std::int64_t before = bb::HeapInUse();
        void* p = c.allocate();
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.alignment, 0u) << c.name;
        EXPECT_GE(bb::HeapInUse() - before, 5000) << c.name;
        std::free(p);
        EXPECT_EQ(bb::HeapInUse(), before) << c.name;
    }
}

TEST(Heap, PosixMemalignRefusesWhatIsNoPowerOfTwoMultipleOfAPointer) {
    // A sanitizer's allocator aborts on such an alignment instead of returning EINVAL.
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    for (const std::size_t alignment : {std::size_t{0}, std::size_t{4}, std::size_t{24}, std::size_t{100}}) {
        void* p = &p;  // stays as it is on refusal
        EXPECT_EQ(posix_memalign(&p, alignment, 64), EINVAL) << alignment;
        EXPECT_EQ(p, static_cast<void*>(&p)) << alignment;
    }
}

TEST(HeapDeathTest, FreeingAPointerNeverAllocatedIsGlibcsDiagnosis) {
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    // Misaligned: the count leaves it alone and glibc names the fault, as it would without us.
    EXPECT_DEATH(
        {
            volatile std::uintptr_t address = reinterpret_cast<std::uintptr_t>(std::malloc(64)) + 1;
            std::free(reinterpret_cast<void*>(address));
        },
        "invalid pointer");
}

}  // namespace
