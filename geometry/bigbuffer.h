// Zeroed memory for large buffers (the rendered picture, pictures read from
// files, the scene text). Fresh pages from the system are already zero, so nothing is
// cleared by hand and no page is touched before its first real use; buffers
// of several megabytes ask for large pages, which makes that first touch
// one fault per 2 MB instead of one per 4 KB.
#ifndef PELLAR_GEOMETRY_BIGBUFFER_H
#define PELLAR_GEOMETRY_BIGBUFFER_H

#include <cstddef>

// `bytes` zero bytes, or null when memory runs out. A size of 0 answers a
// valid pointer that must not be read. Release with bigbuffer_free and the
// same size.
void *bigbuffer_alloc(std::size_t bytes);
void bigbuffer_free(void *p, std::size_t bytes);

// Called once at the start of an executable, before the scene is read:
// the C library's heap is made to grow in large pages, one fault per 2 MB
// where a large scene's objects, symbols and tree would otherwise take one
// per 4 KB. Only where the C library offers the settings this needs, not
// under the sanitizers, whose allocator is their own, and not under a
// bounded address space.
void bigbuffer_heap_in_large_pages();

// Maps in at once the whole pages of [p, p + bytes) that are not yet in
// memory, for a buffer about to be written from end to end: one call costs
// far less than a page fault for every page. Advice only; where the system
// does not offer it, the pages come in at their first touch as ever.
void prefault(void *p, std::size_t bytes);

// count * size in bytes; false when the product does not fit a size_t.
bool bigbuffer_bytes(unsigned long long count, std::size_t size, std::size_t *bytes);

// Bytes asked of bigbuffer_alloc since the program started: lets a caller
// (and a test) see that a refused input cost no allocation.
unsigned long long bigbuffer_requested();

// Buffers at least this large come straight from the system, aligned for
// large pages; smaller ones from the C library's calloc (and under the
// sanitizers all but huge ones, so that their overruns are caught). Half a
// large page: zeroing a whole large page at its one fault costs less than
// the 256 or more faults of 4 KB pages it replaces.
const std::size_t bigbuffer_threshold = 1u << 20;

#endif
