// A small deterministic generator, so that the tests draw nothing from the
// renderer's rand() stream.
#ifndef PELLAR_TESTS_TEST_RNG_H
#define PELLAR_TESTS_TEST_RNG_H

struct testrng {
    unsigned long long s;
    explicit testrng(unsigned long long seed) : s(seed * 2862933555777941757ULL + 3037000493ULL) {}
    unsigned next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (unsigned)(s >> 33);
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(next() % 1000000) / 1000000.0f; }
};

#endif
