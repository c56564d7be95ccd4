#include "YMod_Noise.h"

#include <chrono>

namespace
{
// Spreads nearby seeds (consecutive clock ticks, neighbouring addresses) over the whole state,
// so the first outputs of two close seeds are unrelated.
uint64_t Mix (uint64_t z)
{
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
} // namespace

YMod_Noise::YMod_Noise()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    const auto address = reinterpret_cast<uintptr_t> (this);
    Seed (static_cast<uint64_t> (ticks) ^ Mix (static_cast<uint64_t> (address)));
}

void YMod_Noise::Seed (uint64_t seed)
{
    state = Mix (seed);
}
