// Counts every call of the allocation functions in a window that a test opens and closes:
// malloc, calloc, realloc, aligned_alloc and posix_memalign (wrapped at link time where the
// linker can: the references of the program's own code and of its static libraries), and
// every form of the global operator new (replaced, so counted from the shared libraries too).
// A test program takes them with brisolt_count_allocations (tests/CMakeLists.txt); with
// WHOLE_PROCESS the C library's functions are replaced instead of wrapped, so that the calls
// of the shared libraries (a toolkit's) are counted as well.
#pragma once

#include <atomic>
#include <cstddef>

namespace counted_allocation {

inline std::atomic<bool> counting{false};
inline std::atomic<std::size_t> calls{0};

}  // namespace counted_allocation
