#include "platform/base/LargePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

void AdviseLargePages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    if (block && bytes >= kLargePageBytes) madvise(block, bytes, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace platform
