// What the harnesses share: a scratch file per process for readers that take
// a file name, the small pictures the scene harness offers to its scenes,
// and the reset of the program's state between two inputs.
#ifndef PELLAR_FUZZ_SUPPORT_H
#define PELLAR_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file name for a reader, fixed per process and purpose, whose contents are
// replaced for every input: an in-memory file reached through /proc when the
// system offers one (a file on disk costs milliseconds per input), else
// /tmp/pellar-fuzz-<pid>-<name>, removed when the process exits.
std::string scratch_path(char const *name);
// Replaces the file's contents; false when it could not be written whole.
bool write_whole(std::string const &path, uint8_t const *data, size_t size);

// Small valid files: a 24-bit and an 8-bit BMP, a flat and a run-length
// Radiance file, and a tetrahedron as an LWO2 and as an LWOB object. The
// scene harness writes them into its working folder, so that picture, mesh
// and object-set lines can load them.
struct sample_file {
    char const *name;
    std::vector<unsigned char> bytes;
};
std::vector<sample_file> sample_files();

// The sanitizer settings of the picture readers: allocations above 64 MB
// fail, as on a machine short of memory, so that a few bytes declaring a
// large (allowed) picture cost no more than a refused one. Answered by each
// reader harness's __asan_default_options.
#define PELLAR_FUZZ_READER_ASAN_OPTIONS "allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=1"

// Returns every global the language and the stages touch to the state of a
// fresh process. The one place to change when the program grows its own
// reset of the whole world.
void reset_program_state();

#endif
