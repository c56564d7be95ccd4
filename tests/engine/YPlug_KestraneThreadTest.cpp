#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using EngineTest::MakeEngine;

namespace
{
// One thread moves every parameter, both cut filters included, while another processes and
// changes tempo and sample rate between blocks, as a host does. Built with ThreadSanitizer this
// shows the hand-over free of data races; in every build it checks that the output stays
// finite and that no derived quantity is left computed from a superseded input.
TEST (EngineThreads, ParameterChangesDuringProcessing)
{
    auto engine = MakeEngine();
    std::atomic<bool> done{ false };
    std::atomic<int> blocksRun{ 0 };

    std::thread audio (
        [&]
        {
            std::vector<float> l (256), r (256), outL (256), outR (256);
            float t = 0.0f;
            bool finite = true;
            while (!done.load())
            {
                for (size_t i = 0; i < l.size(); ++i, t += 1.0f)
                {
                    l[i] = 0.5f * std::sin (0.031f * t);
                    r[i] = 0.5f * std::sin (0.047f * t);
                }
                const int block = blocksRun.load();
                if (block % 50 == 0)
                    engine->SetSampleRate (block % 100 == 0 ? 44100 : 48000);
                engine->SetHostTempo (90.0f + static_cast<float> (block % 7) * 10.0f);
                engine->Process (l.data(), r.data(), outL.data(), outR.data(), 256);
                for (size_t i = 0; i < outL.size(); ++i)
                    finite = finite && std::isfinite (outL[i]) && std::isfinite (outR[i]);
                blocksRun.fetch_add (1);
            }
            EXPECT_TRUE (finite);
        });

    std::thread control (
        [&]
        {
            uint32_t x = 12345;
            // Keep changing until the audio thread has run plenty of blocks alongside.
            for (int round = 0; round < 20000 || blocksRun.load() < 2000; ++round)
            {
                for (int index = 0; index < YPlug_Kestrane::numParameters; ++index)
                {
                    x = x * 1664525u + 1013904223u;
                    engine->SetParameter (index, static_cast<float> (x >> 8) / 16777216.0f);
                }
            }
            done.store (true);
        });

    control.join();
    audio.join();
    ASSERT_GE (blocksRun.load(), 2000);

    // Quiet now: every derived quantity must match the inputs it was last given.
    YPlug_Kestrane& e = *engine;
    const float fs = e.sampleRate.load();
    EXPECT_EQ (e.wetMix.load(), e.parameters[0].value.load() * 0.01f);
    EXPECT_EQ (e.feedbackGain.load(), YPlug_Kestrane::FeedbackGainFor (e.parameters[4].value.load()));
    EXPECT_EQ (e.phaseIncrement.load(), YPlug_Kestrane::PhaseIncrementFor (e.parameters[1].value.load(), fs));
    EXPECT_EQ (e.syncIndex.load(),
               YPlug_Kestrane::SyncIndexFromNormalised (e.parameters[3].normalised.load()));
    EXPECT_EQ (e.delayTarget.load(),
               YPlug_Kestrane::DelayTargetFor (e.syncIndex.load(), e.parameters[2].value.load(),
                                               e.tempo.load(), fs));
    EXPECT_EQ (e.lowerWeight.load(), e.parameters[7].value.load() > 0.5f ? 1.0f : 0.0f);
    e.UpdateCutFilters();
    EXPECT_EQ (e.lowCutSection.a1, YMod_FirstOrder::LowCut (e.parameters[5].value.load(), fs).a1);
    EXPECT_EQ (e.highCutSection.b0, YMod_FirstOrder::HighCut (e.parameters[6].value.load(), fs).b0);
}
} // namespace
