// The benchmarks' own generator (xorshift): their scenes and rays come out
// the same on every run and draw nothing from the renderer's rand() stream.
#ifndef PELLAR_BENCH_RNG_H
#define PELLAR_BENCH_RNG_H

struct rng {
    unsigned long long s;
    explicit rng(unsigned long long seed) : s(seed) {}
    // A fraction in [0, 1) of 24 bits.
    float next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (float)(s >> 40) / 16777216.0f;
    }
};

#endif
