#pragma once

// What the CLAP tests share: the parameters' host IDs, instances made for a test, whole signals
// rendered block by block.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ysmer::clap_test
{
constexpr clap_id wetDryId = 48, shiftId = 49, delayId = 50, syncId = 51, feedbackId = 52, lowCutId = 53,
                  highCutId = 54, stereoId = 55, bypassId = 8;

// The shift's host value (its normalised value) for a shift in Hz: the bipolar map's inverse.
inline double shiftFor (double hz)
{
    return hz < 0.0 ? 0.5 - 0.5 * std::pow (-hz / 1000.0, 0.2) : 0.5 + 0.5 * std::pow (hz / 1000.0, 0.2);
}

// All wet, no feedback, the high cut open, stereo: the shifted sidebands alone.
inline std::vector<ParamEvent> sidebandsOnly (double shiftHz)
{
    return { { 0, wetDryId, 1.0 },
             { 0, shiftId, shiftFor (shiftHz) },
             { 0, feedbackId, 0.0 },
             { 0, highCutId, 1.0 },
             { 0, stereoId, 1.0 } };
}

// An initialised instance, with mono input where asked; a failure to make one fails the test.
inline std::unique_ptr<HostedClap> makeInstance (bool monoIn = false)
{
    auto clap = std::make_unique<HostedClap>();
    EXPECT_TRUE (clap->valid()) << clap->error;

    if (clap->valid() && monoIn)
    {
        const auto* configs = clap->extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
        EXPECT_NE (configs, nullptr);

        if (configs != nullptr)
        {
            EXPECT_TRUE (configs->select (clap->plugin, 1));
        }
    }

    return clap;
}

struct StereoSignal
{
    std::vector<float> left, right;
};

// `input` (one or two channels of equal length) through an active instance, in blocks whose
// lengths cycle through blockSizes; `events` go with the first block.
inline StereoSignal render (HostedClap& clap, const std::vector<std::vector<float>>& input,
                            const std::vector<uint32_t>& blockSizes,
                            const std::vector<ParamEvent>& events = {})
{
    const size_t length = input.front().size();
    StereoSignal out{ std::vector<float> (length), std::vector<float> (length) };
    size_t done = 0;

    for (size_t block = 0; done < length; ++block)
    {
        const auto n = (uint32_t) std::min<size_t> (blockSizes[block % blockSizes.size()], length - done);
        std::vector<const float*> ins;

        for (const auto& channel : input)
            ins.push_back (channel.data() + done);

        EXPECT_EQ (clap.process (ins, { out.left.data() + done, out.right.data() + done }, n,
                                 block == 0 ? events : std::vector<ParamEvent>{}),
                   CLAP_PROCESS_CONTINUE);
        done += n;
    }

    return out;
}

inline void expectNoViolations (HostedClap& clap)
{
    for (const auto& what : clap.violations())
        ADD_FAILURE() << "the plug-in called the host on the wrong thread: " << what;
}
} // namespace ysmer::clap_test
