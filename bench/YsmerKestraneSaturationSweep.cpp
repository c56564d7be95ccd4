// Every one of the 2^32 float bit patterns through the saturation's vector code, compared with
// the C library's tanhf of the same product 3 x: prints the largest distance in units in the
// last place and where it occurs, and checks that one value at a time gives the same bits. Not a CTest test (it takes seconds per core); the engine tests
// run a strided sweep of the same comparison.
//
//   bench/YsmerKestraneSaturationSweep [threads]
#include "SaturationUlp.h"
#include "YMod_Saturation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main (int argc, char** argv)
{
    const unsigned threads = argc > 1 ? static_cast<unsigned> (std::atoi (argv[1]))
                                      : std::max (1u, std::min (8u, std::thread::hardware_concurrency()));
    constexpr uint64_t total = uint64_t (1) << 32;
    constexpr int n = 32;
    struct Worst
    {
        int64_t ulp = 0;
        float at = 0.0f;
        uint64_t differing = 0;
        uint64_t unlikeOneValue = 0; // the stretch and one value at a time disagree
    };
    std::vector<Worst> worst (threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back (
            [&, t]
            {
                float x[n], y[n];
                for (uint64_t chunk = uint64_t (t) * n; chunk < total; chunk += uint64_t (threads) * n)
                {
                    for (int k = 0; k < n; ++k)
                        x[k] = SaturationUlp::FromBits (static_cast<uint32_t> (chunk + uint64_t (k)));
                    YMod_Saturation::Stretch (x, y, n);
                    for (int k = 0; k < n; ++k)
                    {
                        const float one = YMod_Saturation::Tanh3 (x[k]);
                        worst[t].unlikeOneValue +=
                            std::memcmp (&one, &y[k], sizeof one) != 0 && !(std::isnan (one) && std::isnan (y[k]));
                        const int64_t d = SaturationUlp::Distance (y[k], x[k]);
                        worst[t].differing += d != 0;
                        if (d > worst[t].ulp)
                        {
                            worst[t].ulp = d;
                            worst[t].at = x[k];
                        }
                    }
                }
            });
    for (auto& thread : pool)
        thread.join();

    Worst all;
    for (const Worst& w : worst)
    {
        all.differing += w.differing;
        all.unlikeOneValue += w.unlikeOneValue;
        if (w.ulp > all.ulp)
        {
            all.ulp = w.ulp;
            all.at = w.at;
        }
    }
    std::printf ("values compared:          %llu (every float)\n", static_cast<unsigned long long> (total));
    std::printf ("differing from tanhf:     %llu\n", static_cast<unsigned long long> (all.differing));
    std::printf ("stretch in AVX2 vectors:  %s\n", YMod_Saturation::StretchUsesAvx2() ? "yes" : "no (SSE2 or NEON)");
    std::printf ("stretch unlike one value: %llu\n", static_cast<unsigned long long> (all.unlikeOneValue));
    std::printf ("largest distance:         %lld ulp, at x = %a (%g)\n", static_cast<long long> (all.ulp),
                 static_cast<double> (all.at), static_cast<double> (all.at));
    return all.ulp <= 2 && all.unlikeOneValue == 0 ? 0 : 1;
}
