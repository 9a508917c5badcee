/*
 * Wraps the process's generator and counts its draws, so that a seed and a count are enough to
 * name a position.
 */
#include "core/batch/random_source.h"

#include <QDateTime>

#include <cstdlib>

RandomSource::RandomSource(uint32_t seed)
{
    restore({seed, 0});
}

uint32_t RandomSource::clockSeed()
{
    // Taken modulo 2^32, which a double converted straight to unsigned is not.
    return uint32_t(QDateTime::currentSecsSinceEpoch());
}

long RandomSource::draw()
{
    ++mState.draws;
    return ::random();
}

void RandomSource::restore(RandomState state)
{
    srandom(state.seed);
    // Getting back to a position means repeating each draw, so the time grows with the count.
    for (uint64_t i = 0; i < state.draws; ++i)
        ::random();
    mState = state;
}

RandomGenerator RandomSource::generator()
{
    return [this] { return draw(); };
}
