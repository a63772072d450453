// How the process's allocator treats freed memory.
#pragma once

namespace tidemark {

// Asks the C allocator to keep 2 MiB of freed memory at the top of each of
// its heaps instead of handing everything back to the system at once, and to
// take blocks under 32 MiB from its heaps rather than map each one apart. A
// day's records take a few hundred kilobytes and are read again and again
// (the views, the start-up tidy of each day); without the pad, freeing them
// could shrink the heap each time and the next read would fault the same
// memory back in page by page, which costs more than reading the day. Call
// once, first thing in main. Does nothing where the allocator has no such
// setting.
void keep_heap_pad();

}  // namespace tidemark
