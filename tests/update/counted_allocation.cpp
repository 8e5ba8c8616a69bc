/*
 * Counts allocation calls while counted_allocation::counting is set: each allocation entry point
 * calls Count() and then hands the request to an uncounted underlying allocator. The build picks
 * that allocator in one of three ways: link-time wrappers that forward to __real_*, replacements
 * of the C library names that forward to __libc_*, or plain std::malloc. The replaced global
 * operator new forms count once and draw from that raw allocator, so a new is not counted a second
 * time through a counted malloc. Every delete form returns memory with std::free.
 */
#include "tests/update/counted_allocation.h"

#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

// Relaxed atomics are enough because the test clears counting before it reads calls. Count itself
// allocates nothing, since it runs inside every allocation function.
void Count() {
  if (counted_allocation::counting.load(std::memory_order_relaxed))
    counted_allocation::calls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(BRISOLT_WRAPPED_ALLOCATION)
extern "C" {
// With the linker's symbol wrapping, the program's references to malloc resolve to __wrap_malloc,
// and __real_malloc names the original.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void** p, std::size_t alignment, std::size_t size);

// Each wrapper counts one call and forwards its arguments unchanged, so a failing allocation is
// still counted and returns the original's null or error.
void* __wrap_malloc(std::size_t size) {
  Count();
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  Count();
  return __real_calloc(count, size);
}
// realloc counts as one allocation whatever it does, including a null p or a shrink.
void* __wrap_realloc(void* p, std::size_t size) {
  Count();
  return __real_realloc(p, size);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
  Count();
  return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** p, std::size_t alignment, std::size_t size) {
  Count();
  return __real_posix_memalign(p, alignment, size);
}
}
// Allocate below uses the original, so a new is counted once there and not again by __wrap_malloc.
#define BRISOLT_RAW_MALLOC __real_malloc
#define BRISOLT_RAW_ALIGNED_ALLOC __real_aligned_alloc
#elif defined(BRISOLT_INTERPOSED_ALLOCATION)
// Defined in the executable, these take the C library's place for every shared library as
// well; the C library's own entry points give the memory, and its free takes it back.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

// Calling the __libc_ entry points keeps these replacements from re-entering themselves.
void* malloc(std::size_t size) noexcept {
  Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  Count();
  return __libc_realloc(p, size);
}
// aligned_alloc and memalign both come from __libc_memalign.
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}
// Built on __libc_memalign: a null result returns ENOMEM and leaves *p untouched, and success
// stores the pointer and returns 0.
int posix_memalign(void** p, std::size_t alignment, std::size_t size) noexcept {
  Count();
  void* memory = __libc_memalign(alignment, size);
  if (memory == nullptr)
    return ENOMEM;
  *p = memory;
  return 0;
}
}
#define BRISOLT_RAW_MALLOC __libc_malloc
#define BRISOLT_RAW_ALIGNED_ALLOC __libc_memalign
#else
// Windows: the C library's functions are not wrapped, and the aligned forms of operator new
// keep the runtime's own pairing with its aligned free.
#define BRISOLT_RAW_MALLOC std::malloc
#endif

namespace {

// The operators count once and take their memory uncounted.
void* Allocate(std::size_t size) {
  // A zero-byte request becomes one byte, so new gets a non-null pointer instead of a possible
  // null from malloc(0), which OrThrow would turn into bad_alloc.
  Count();
  return BRISOLT_RAW_MALLOC(size == 0 ? 1 : size);
}

#if defined(BRISOLT_RAW_ALIGNED_ALLOC)
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  Count();
  const auto align = static_cast<std::size_t>(alignment);
  // The size is rounded up to a multiple of the alignment; for example, size 40 with alignment 32
  // gives (40 + 31) / 32 * 32 = 64, and size 0 gives one alignment unit.
  const std::size_t rounded = (size == 0 ? align : (size + align - 1) / align * align);
  return BRISOLT_RAW_ALIGNED_ALLOC(align, rounded);
}
#endif

template <typename Result>
Result OrThrow(Result p) {
  // The throwing forms turn a null into std::bad_alloc, while the nothrow forms call Allocate
  // directly and pass a null through.
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}

}  // namespace

// The optimiser pairs an inlined caller's new with the free below and warns of a mismatch that
// is not there: these are the replaced global allocation functions themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
  return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
// Each delete form frees with std::free and ignores any size argument.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

#if defined(BRISOLT_RAW_ALIGNED_ALLOC)
// These are built only where a raw aligned allocator is defined; the Windows branch defines none.
void* operator new(std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
// Aligned deletes also use std::free, for memory that came from __real_aligned_alloc or
// __libc_memalign.
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
#endif
#pragma GCC diagnostic pop
