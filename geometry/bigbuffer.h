// Zeroed memory for large buffers (the rendered picture, pictures read from
// files). Fresh pages from the system are already zero, so nothing is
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
// sanitizers all but huge ones, so that their overruns are caught).
const std::size_t bigbuffer_threshold = 2u << 20;

#endif
