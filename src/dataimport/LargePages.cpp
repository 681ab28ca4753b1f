#include "LargePages.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

LargePages::Buffer LargePages::allocate(std::size_t bytes)
{
    if (bytes < kPageBytes)
        return Buffer(static_cast<char *>(std::malloc(bytes)));
    const std::size_t whole = (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
    Buffer buffer(static_cast<char *>(std::aligned_alloc(kPageBytes, whole)));
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // Only a request: where the system has no large pages to give, the buffer has small ones.
    if (buffer)
        madvise(buffer.get(), whole, MADV_HUGEPAGE);
#endif
    return buffer;
}
