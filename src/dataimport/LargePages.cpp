#include "LargePages.h"

#include <cstdlib>

// The compiler's own platform macros, not Qt's: this file takes nothing from Qt, so that it
// compiles on its own with a Windows cross compiler.
#if defined(_WIN32)
#include <malloc.h>
#elif defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Microsoft's C library has no aligned_alloc, and its free cannot take an aligned block:
// there every buffer comes from _aligned_malloc, so that one call gives each back.
char *alignedBytes(std::size_t alignment, std::size_t bytes)
{
#if defined(_WIN32)
    return static_cast<char *>(_aligned_malloc(bytes, alignment));
#else
    if (alignment <= alignof(std::max_align_t))
        return static_cast<char *>(std::malloc(bytes));
    return static_cast<char *>(std::aligned_alloc(alignment, bytes));
#endif
}

} // namespace

void LargePages::Free::operator()(char *p) const
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

LargePages::Buffer LargePages::allocate(std::size_t bytes)
{
    if (bytes < kPageBytes)
        return Buffer(alignedBytes(alignof(std::max_align_t), bytes));
    const std::size_t whole = (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
    Buffer buffer(alignedBytes(kPageBytes, whole));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a request: where the system has no large pages to give, the buffer has small ones.
    if (buffer)
        madvise(buffer.get(), whole, MADV_HUGEPAGE);
#endif
    return buffer;
}
