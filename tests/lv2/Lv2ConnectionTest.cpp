// The LV2 module under a lilv host that leaves ports unconnected, connects them late, runs no
// frames or a block longer than it promised, and asks for the parameter values.
#include "Lv2TestHost.h"
#include "YPlug_Kestrane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ysmer::lv2test;

namespace
{
constexpr double rateHz = 48000.0;
constexpr int maxBlock = 1024;
constexpr int guard = 16; // samples past the block that the plug-in must never write

std::vector<float> tone (int numSamples, float frequencyHz)
{
    std::vector<float> samples ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = 0.5f * std::sin (2.0f * 3.14159265f * frequencyHz * (float) i / (float) rateHz);

    return samples;
}

float peak (const std::vector<float>& samples, int numSamples)
{
    float result = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        result = std::max (result, std::abs (samples[(size_t) i]));

    return result;
}

bool allFinite (const std::vector<float>& samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite (samples[(size_t) i]))
            return false;

    return true;
}

bool guardIntact (const std::vector<float>& samples, int numSamples)
{
    for (size_t i = (size_t) numSamples; i < samples.size(); ++i)
        if (!std::isnan (samples[i]))
            return false;

    return true;
}

struct Connection
{
    const char* name;
    bool inLeft, inRight, outLeft, outRight;
};
} // namespace

TEST (Lv2Connections, EveryPortLeftUnconnectedInTurnAndAllOfThem)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());

    const Connection table[] = {
        { "all connected", true, true, true, true },
        { "left input unconnected", false, true, true, true },
        { "right input unconnected", true, false, true, true },
        { "left output unconnected", true, true, false, true },
        { "right output unconnected", true, true, true, false },
        { "inputs unconnected", false, false, true, true },
        { "outputs unconnected", true, true, false, false },
        { "nothing connected", false, false, false, false },
    };

    // Blocks within the promise, and longer than it, which run in pieces: the stand-ins of the
    // unconnected ports serve every piece.
    constexpr int longBlock = 2 * maxBlock + 300;
    const auto left = tone (longBlock, 440.0f), right = tone (longBlock, 660.0f);

    for (const int frames : { maxBlock, longBlock })
        for (const auto& row : table)
        {
            SCOPED_TRACE (row.name + std::string (", ") + std::to_string (frames) + " frames");
            Lv2Instance instance (world, rateHz, maxBlock);
            ASSERT_TRUE (instance.isValid());

            // Fully dry, so each output is its input: what an unconnected input gives shows alone.
            instance.setParameter ("wetDry", 0.0f);

            std::vector<float> outLeft ((size_t) (frames + guard)), outRight ((size_t) (frames + guard));

            // Connected only now, after activation, and again before every block.
            for (int block = 0; block < 4; ++block)
            {
                std::fill (outLeft.begin(), outLeft.end(), std::numeric_limits<float>::quiet_NaN());
                std::fill (outRight.begin(), outRight.end(), std::numeric_limits<float>::quiet_NaN());
                instance.connectAudioPort (0, row.inLeft ? const_cast<float*> (left.data()) : nullptr);
                instance.connectAudioPort (1, row.inRight ? const_cast<float*> (right.data()) : nullptr);
                instance.connectAudioPort (2, row.outLeft ? outLeft.data() : nullptr);
                instance.connectAudioPort (3, row.outRight ? outRight.data() : nullptr);
                instance.runConnected (frames);
            }

            // An output left unconnected gets nothing; a connected one gets exactly the block.
            // Each dry output is its own side's input: the tone, or the silence of an unconnected
            // port.
            const struct
            {
                const std::vector<float>& samples;
                bool outputConnected, inputConnected;
            } outputs[] = { { outLeft, row.outLeft, row.inLeft }, { outRight, row.outRight, row.inRight } };

            for (const auto& output : outputs)
            {
                EXPECT_TRUE (guardIntact (output.samples, output.outputConnected ? frames : 0));

                if (!output.outputConnected)
                    continue;

                ASSERT_TRUE (allFinite (output.samples, frames));

                if (output.inputConnected)
                    EXPECT_NEAR (peak (output.samples, frames), 0.5f, 0.01f);
                else
                    EXPECT_LT (peak (output.samples, frames), 1.0e-3f);
            }
        }
}

// An input and an output of opposite sides unconnected at once: the unconnected input must hear
// silence, never what the plug-in wrote for the unconnected output (its own signal coming back
// in). A tone on the left input, echoes and the stereo sidebands on: the connected right output
// is that of an instance whose right input is connected to silence, but for the trace of noise
// each instance's echo path adds of its own (1.6e-5 at most per pass).
TEST (Lv2Connections, AnUnconnectedInputHearsSilenceWhileAnUnconnectedOutputCarriesSignal)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    Lv2Instance partly (world, rateHz, maxBlock), reference (world, rateHz, maxBlock);
    ASSERT_TRUE (partly.isValid());
    ASSERT_TRUE (reference.isValid());

    for (auto* instance : { &partly, &reference })
    {
        instance->setParameter ("shift", 0.75f);
        instance->setParameter ("delay", 0.2f);
        instance->setParameter ("feedback", 0.6f);
    }

    const auto left = tone (maxBlock, 440.0f);
    const std::vector<float> silence (maxBlock, 0.0f);
    std::vector<float> outRight (maxBlock + guard), referenceLeft (maxBlock), referenceRight (maxBlock);
    float peakRight = 0.0f, peakLeft = 0.0f, largestDifference = 0.0f;

    for (int block = 0; block < 16; ++block)
    {
        std::fill (outRight.begin(), outRight.end(), std::numeric_limits<float>::quiet_NaN());
        partly.connectAudioPort (0, const_cast<float*> (left.data()));
        partly.connectAudioPort (1, nullptr);
        partly.connectAudioPort (2, nullptr);
        partly.connectAudioPort (3, outRight.data());
        partly.runConnected (maxBlock);
        reference.run (left.data(), silence.data(), referenceLeft.data(), referenceRight.data(), maxBlock);

        ASSERT_TRUE (guardIntact (outRight, maxBlock)) << "block " << block;
        ASSERT_TRUE (allFinite (outRight, maxBlock)) << "block " << block;

        for (int i = 0; i < maxBlock; ++i)
            largestDifference =
                std::max (largestDifference, std::abs (outRight[(size_t) i] - referenceRight[(size_t) i]));

        peakRight = std::max (peakRight, peak (outRight, maxBlock));
        peakLeft = std::max (peakLeft, peak (referenceLeft, maxBlock));
    }

    EXPECT_LT (largestDifference, 1.0e-3f) << "the right output is not that of silence on the right input";
    // The unconnected left output would have carried signal, and the left tone reaches the right
    // output through the echoes.
    EXPECT_GT (peakLeft, 0.1f);
    EXPECT_GT (peakRight, 0.05f);
}

TEST (Lv2Connections, ZeroFrameRunsAndAnUnconnectedControlOutputChangeNothing)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());

    for (const bool controlOutput : { true, false })
    {
        SCOPED_TRACE (controlOutput ? "control output connected" : "control output unconnected");
        Lv2Instance instance (world, rateHz, maxBlock);
        ASSERT_TRUE (instance.isValid());

        if (!controlOutput)
            instance.disconnectControlOutput();

        const auto input = tone (maxBlock, 440.0f);
        std::vector<float> outLeft (maxBlock + guard, std::numeric_limits<float>::quiet_NaN());
        std::vector<float> outRight (outLeft);

        instance.setParameter ("wetDry", 0.0f);
        instance.run (input.data(), input.data(), outLeft.data(), outRight.data(), 0);
        EXPECT_TRUE (guardIntact (outLeft, 0));
        EXPECT_TRUE (guardIntact (outRight, 0));

        instance.run (input.data(), input.data(), outLeft.data(), outRight.data(), maxBlock);
        instance.run (input.data(), input.data(), outLeft.data(), outRight.data(), 0);
        EXPECT_TRUE (guardIntact (outLeft, maxBlock));
        ASSERT_TRUE (allFinite (outLeft, maxBlock));
        EXPECT_NEAR (peak (outLeft, maxBlock), 0.5f, 0.01f);
    }
}

TEST (Lv2Connections, ABlockLongerThanPromisedRunsInPiecesAndWritesNoFurther)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    Lv2Instance instance (world, rateHz, 64), reference (world, rateHz, 64);
    ASSERT_TRUE (instance.isValid() && reference.isValid());

    for (auto* each : { &instance, &reference })
    {
        each->setParameter ("wetDry", 1.0f);
        each->setParameter ("shift", 0.75f);
    }

    const auto input = tone (200, 440.0f);
    std::vector<float> outLeft (200 + guard, std::numeric_limits<float>::quiet_NaN()), outRight (outLeft);
    instance.run (input.data(), input.data(), outLeft.data(), outRight.data(), 200);
    EXPECT_TRUE (guardIntact (outLeft, 200));
    EXPECT_TRUE (guardIntact (outRight, 200));

    // The same as blocks within the promise, sample for sample, but for the two instances'
    // noise traces (far below -60 dB): a piece left silent, repeated or cut short would differ
    // by the signal itself.
    std::vector<float> expectedLeft (200), expectedRight (200);
    for (int start = 0; start < 200; start += 64)
        reference.run (input.data() + start, input.data() + start, expectedLeft.data() + start,
                       expectedRight.data() + start, std::min (64, 200 - start));

    for (int i = 0; i < 200; ++i)
    {
        ASSERT_NEAR (outLeft[(size_t) i], expectedLeft[(size_t) i], 1e-3f) << "sample " << i;
        ASSERT_NEAR (outRight[(size_t) i], expectedRight[(size_t) i], 1e-3f) << "sample " << i;
    }

    EXPECT_GT (peak (expectedLeft, 200), 0.1f);
}

TEST (Lv2Connections, ARequestForTheValuesIsAnsweredWithEveryParameter)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    Lv2Instance instance (world, rateHz, 256);
    ASSERT_TRUE (instance.isValid());

    const std::vector<float> input (256, 0.0f);
    std::vector<float> outLeft (256), outRight (256);

    instance.setParameter ("shift", 0.75f);
    instance.run (input.data(), input.data(), outLeft.data(), outRight.data(), 256);
    instance.run (input.data(), input.data(), outLeft.data(), outRight.data(), 256);
    EXPECT_TRUE (instance.reportedParameterValues().empty());

    instance.requestParameterValues();
    instance.run (input.data(), input.data(), outLeft.data(), outRight.data(), 256);
    const auto values = instance.reportedParameterValues();

    ASSERT_EQ (values.size(), parameterNames().size());

    for (const auto& name : parameterNames())
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (values.count (name), 1u);
        const auto index = (int) (&name - parameterNames().data());
        const float expected = name == "shift" ? 0.75f : YPlug_Kestrane::GetParameterDefaultValue (index);
        EXPECT_NEAR (values.at (name), expected, 1.0e-6f);
    }
}
