#include "base/heap.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace tidemark {

void keep_heap_pad() {
#if defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD)
    mallopt(M_TOP_PAD, 2 * 1024 * 1024);
    // Setting the pad also stops glibc from raising, as blocks are freed, the
    // size from which it maps a block apart from the heap: left at its first
    // 128 KiB, a day's records (a few hundred kilobytes) would be mapped and
    // faulted in afresh on every read. 32 MiB is where glibc's own rise stops.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

}  // namespace tidemark
