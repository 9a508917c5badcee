#pragma once
// The process's POSIX random generator (srandom, random), with the draws it
// has given counted, so a batch can say where it started and be made again.
// random() is one generator per process: keep one RandomSource per process.

#include "core/batch/batch_setup.h"
#include "core/batch/variation_engine.h"

#include <cstdint>

class RandomSource {
public:
    // Seeds the generator with `seed` and counts from 0.
    explicit RandomSource(uint32_t seed = clockSeed());

    // The current time in whole seconds since 1970, modulo 2^32: two starts
    // within one second draw alike.
    static uint32_t clockSeed();

    // random(): 0 to 2147483647.
    long draw();
    RandomState state() const { return mState; }
    // srandom(state.seed), then that many draws discarded.
    void restore(RandomState state);
    // draw() as the engine takes it; valid while this source lives.
    RandomGenerator generator();

private:
    RandomState mState;
};
