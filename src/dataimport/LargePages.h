#pragma once

#include <cstddef>
#include <memory>

// Buffers a read sheet's rows are stored in, on 2 MB pages where the system gives them on
// request: a large sheet's rows fill thousands of fresh 4 KB pages otherwise, and on a virtual
// machine each costs a fault that takes longer than reading a row.
namespace LargePages {

constexpr std::size_t kPageBytes = std::size_t(2) << 20;

// Gives back a buffer of allocate, whichever way the platform made it.
struct Free {
    void operator()(char *p) const;
};
using Buffer = std::unique_ptr<char[], Free>;

// Bytes not yet touched, on large pages when there are a large page's worth at least; null
// when the memory is not there. The buffer is never grown: moving large pages copies them.
Buffer allocate(std::size_t bytes);

} // namespace LargePages
