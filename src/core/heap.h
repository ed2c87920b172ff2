// The process's heap, as the program sees it: how much is in use and the most that has been since
// a mark, counted over every allocation of the process (the libraries' own included), and the
// allocator's policy for freed memory.
#pragma once

#include <cstdint>

namespace bb {

// Whether this build counts the heap. Builds under a sanitizer, whose runtime owns malloc, do not;
// there the figures below stay 0.
bool HeapCounted();
// Bytes in use now.
std::int64_t HeapInUse();
// Starts a new peak from the bytes in use now, and returns them.
std::int64_t MarkHeapPeak();
// The most bytes in use since the last mark.
std::int64_t HeapPeak();
// The same for the calling thread alone: the bytes it allocated less those it freed (memory freed
// by another thread than allocated it moves both threads' figures), and the most of that since the
// thread's own mark. A step measured on a set of threads sums their figures, untouched by what any
// other thread of the process allocates meanwhile.
std::int64_t MarkThreadHeapPeak();
std::int64_t ThreadHeapPeak();
// Allocations made so far (every malloc, calloc, realloc and aligned allocation).
std::int64_t HeapAllocations();

// Makes the allocator keep freed memory for reuse instead of handing it back to the system at each
// free: a long-running program's buffers of the same size then cost no page faults when allocated
// again. Called once at the start of each program.
void KeepFreedMemory();

}  // namespace bb
