#pragma once

#include <cstdint>

// The engine's own noise source: a 64-bit linear congruential generator whose top 31 bits are
// the output, uniform in 0 to 2^31 - 1. One per engine instance, so instances on different
// audio threads never share state or take the C library's lock, and nothing here blocks.
struct YMod_Noise
{
    static constexpr uint32_t maxValue = 0x7fffffffu;

    uint64_t state = 0;

    // Seeds from a high-resolution clock reading mixed with the instance's address, so two
    // instances created in the same second (or the same clock tick) still differ.
    YMod_Noise();

    // A fixed seed, for repeatable runs.
    void Seed (uint64_t seed);

    // Audio thread: no allocation, no lock.
    uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t> (state >> 33);
    }
};
