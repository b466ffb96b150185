// The largest table one stage may allocate when a scene setting chooses its
// size (radiosity patches, shadow-map texels, gathering strata, photons). A
// typo such as a patch size of 1 instead of 10 would otherwise ask for tens
// of gigabytes and leave the outcome to the kernel's out-of-memory killer;
// refusing up front gives the user a message and the machine back.
#ifndef PELLAR_SHADING_MEMBUDGET_H
#define PELLAR_SHADING_MEMBUDGET_H

#include <string>

// Bytes one table may take: half the physical memory (the stages hold other
// tables beside it, and the system needs the rest), and never more than the
// process's address-space limit.
unsigned long long membudget_limit();
// Replaces the machine's answer, so that a test can refuse small tables
// instead of allocating real gigabytes; 0 asks the machine again.
void membudget_set_limit(unsigned long long bytes);

// Whether `count` items of `size` bytes fit the limit (a product that
// overflows never does).
bool membudget_fits(unsigned long long count, unsigned long long size);
// The line on standard error that says what did not fit, such as
// "radiosity: 40401 patches need 19.6 GB".
void membudget_refusal(std::string const &what, unsigned long long count, char const *items,
                       unsigned long long size);
// membudget_fits, with the refusal line when it does not.
bool membudget_admit(std::string const &what, unsigned long long count, char const *items,
                     unsigned long long size);

// "19.6 GB": decimal units, one decimal from a kilobyte on.
std::string membudget_bytes_text(long double bytes);

#endif
