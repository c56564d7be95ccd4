// The feedback path as a host hears it, through the built bundle: when an echo comes back,
// how loud each repeat is, where the shifter moves it on every trip, and what one cut filter
// does on its own while audio runs. Expected values come from the documented formulas
// (support/FeedbackPathModel.h), never from the plug-in's own functions.
#include "HostedFixture.h"
#include "support/FeedbackPathModel.h"
#include "support/ToneAnalysis.h"

using namespace ysmer;
using namespace ysmer::test;

namespace
{
namespace Model = FeedbackPathModel;

constexpr double fs = 48000.0;

// A host transport that reports a tempo and nothing else.
struct Tempo final : juce::AudioPlayHead
{
    explicit Tempo (double beatsPerMinute)
        : bpm (beatsPerMinute)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm;
};

void setHosted (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    pluginParameters (plugin)[index]->setValueNotifyingHost (normalised);
}

// Fully wet, no shift, no feedback, both cut filters at their widest.
void openPath (juce::AudioPluginInstance& plugin)
{
    setHosted (plugin, 0, 1.0f);
    setHosted (plugin, 1, 0.5f);
    setHosted (plugin, 4, 0.0f);
    setHosted (plugin, 5, 0.0f);
    setHosted (plugin, 6, 1.0f);
}

// The bundle at 48 kHz in stereo, blocks of 512, its play head reporting a tempo and the wet
// path open, as the tempo-dependent tests start; the plug-in goes before its play head.
struct PluginAtTempo
{
    explicit PluginAtTempo (double beatsPerMinute)
        : tempo (beatsPerMinute)
        , hosted (loadOrFail (fs, 512, 2))
    {
        if (hosted.instance == nullptr)
            return;

        hosted.instance->setPlayHead (&tempo);
        openPath (*hosted.instance);
    }

    Tempo tempo;
    HostedPlugin hosted;
};

// The sync list's item k, which selects note index k - 1.
float syncItem (int k)
{
    return (float) k / 23.0f;
}

struct Rendered
{
    std::vector<float> left, right;
};

// Feeds `input` to both inputs of the hosted plug-in in blocks of blockSize (the last block
// may be shorter), as a host's audio callback would.
Rendered render (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int blockSize)
{
    Rendered out{ std::vector<float> (input.size()), std::vector<float> (input.size()) };
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);

        processHosted (plugin, buffer);

        for (int i = 0; i < n; ++i)
        {
            out.left[start + (size_t) i] = buffer.getSample (0, i);
            out.right[start + (size_t) i] = buffer.getSample (1, i);
        }
    }

    return out;
}

// Lets the delay glide to its target: the smoother's time constant is 10000 samples.
void settle (juce::AudioPluginInstance& plugin, size_t numSamples = 100000)
{
    render (plugin, std::vector<float> (numSamples, 0.0f), 512);
}

// A Hann-shaped tone burst starting at sample 0 of a silent signal.
std::vector<float> burst (size_t total, size_t length, double freqHz, double amplitude)
{
    std::vector<float> x (total, 0.0f);

    for (size_t i = 0; i < length; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * ToneAnalysis::pi * double (i) / double (length));
        x[i] = float (amplitude * hann * std::cos (2.0 * ToneAnalysis::pi * freqHz * double (i) / fs));
    }

    return x;
}

//==============================================================================
// The echo of an impulse starts on exactly the sample the delay names. The delay smoother
// settles a hair short of its target (about 0.04 % in single precision), which at a delay of a
// few samples is under 1/100 of a sample: so a host tempo that makes a 1/64 note 16 samples
// long, and the shortest free time (0.01 ms, under one sample, where each sample reads what it
// has just written and the echo starts on the impulse's own sample).
struct TimingCase
{
    int syncItemK; // 0: free time at 0.01 ms
    double bpm;
    size_t delaySamples;
    int blockSize;
};

void PrintTo (const TimingCase& c, std::ostream* os)
{
    if (c.syncItemK == 0)
        *os << "0.01 ms, on the impulse's own sample, in blocks of " << c.blockSize;
    else
        *os << c.delaySamples << " samples in blocks of " << c.blockSize;
}

class HostedEchoTiming : public testing::TestWithParam<TimingCase>
{
};
} // namespace

TEST_P (HostedEchoTiming, ImpulseReturnsOnExactlyTheDelaySample)
{
    const auto c = GetParam();
    PluginAtTempo atTempo (c.bpm);
    ASSERT_NE (atTempo.hosted.instance, nullptr);
    auto& plugin = *atTempo.hosted.instance;

    setHosted (plugin, 3, syncItem (c.syncItemK));
    settle (plugin);

    const size_t impulseAt = 37;
    const size_t expected = impulseAt + c.delaySamples;
    std::vector<float> in (expected + 200, 0.0f);
    in[impulseAt] = 1.0f;
    const auto out = render (plugin, in, c.blockSize);

    // The first sample of the echo carries the impulse times the first taps of the filters and
    // the all-pass chain (about 0.06); before it there is only the noise, some 1e-5.
    size_t onset = in.size();

    for (size_t i = 0; i < in.size() && onset == in.size(); ++i)
        if (std::fabs (out.left[i]) > 1e-3f)
            onset = i;

    EXPECT_EQ (onset, expected);
    EXPECT_GT (std::fabs (out.left[expected]), 0.02f);
}

INSTANTIATE_TEST_SUITE_P (Delays, HostedEchoTiming,
                          testing::Values (TimingCase{ 2, 11250.0, 16,
                                                       512 }, // "1/64": 48000 * 60 / 11250 / 16
                                           TimingCase{ 2, 11250.0, 16, 1 }, TimingCase{ 0, 120.0, 0, 512 },
                                           TimingCase{ 0, 120.0, 0, 1 }));

//==============================================================================
// Each repeat of a small tone burst is the one before times the feedback gain, the
// saturation's slope at 0 and the cut filters' response at the tone: measured as the ratio of
// the tone's component in two consecutive repeats.
namespace
{
struct HostedGainCase
{
    float feedbackPercent;
    float lowCutX, highCutX;
};

void PrintTo (const HostedGainCase& c, std::ostream* os)
{
    *os << c.feedbackPercent << " % feedback, cuts " << Model::LowCutHz (c.lowCutX) << " and "
        << Model::HighCutHz (c.highCutX) << " Hz";
}

class HostedRepeatGain : public testing::TestWithParam<HostedGainCase>
{
};
} // namespace

TEST_P (HostedRepeatGain, EachRepeatIsThePreviousTimesTheLoopGain)
{
    const auto c = GetParam();
    PluginAtTempo atTempo (120.0);
    ASSERT_NE (atTempo.hosted.instance, nullptr);
    auto& plugin = *atTempo.hosted.instance;

    setHosted (plugin, 3, syncItem (4)); // "1/16" at 120 BPM: 6000 samples
    setHosted (plugin, 5, c.lowCutX);
    setHosted (plugin, 6, c.highCutX);
    settle (plugin);
    // Feedback only from the burst on: with a loop gain above 1 the noise would build up into
    // the saturation during the glide.
    setHosted (plugin, 4, c.feedbackPercent / 100.0f);

    const size_t delay = 6000;
    const int repeats = 4;
    const double toneHz = 1000.0;
    const auto out = render (plugin, burst ((repeats + 1) * delay, 1200, toneHz, 0.003), 512);

    // Each window holds one whole repeat, which starts a few samples before k * delay.
    auto repeat = [&] (int k)
    { return ToneAnalysis::ToneAt (out.left.data() + k * delay - 1000, delay, toneHz, fs, false); };
    const double expected = Model::RepeatGain (c.feedbackPercent, Model::LowCutHz (c.lowCutX),
                                               Model::HighCutHz (c.highCutX), toneHz, fs);

    for (int k = 1; k < repeats; ++k)
        EXPECT_NEAR (std::abs (repeat (k + 1)) / std::abs (repeat (k)), expected, expected * 0.01)
            << "repeat " << k + 1;
}

INSTANTIATE_TEST_SUITE_P (Settings, HostedRepeatGain,
                          testing::Values (HostedGainCase{ 50.0f, 0.0f, 1.0f },
                                           HostedGainCase{ 100.0f, 0.0f, 1.0f },
                                           HostedGainCase{ 75.0f, Model::LowCutNormalised (700.0f),
                                                           Model::HighCutNormalised (1500.0f) }));

//==============================================================================
// With a shift the repeats spiral: the n-th repeat on the left is the burst shifted n times;
// the right channel, in stereo output, carries the lower sideband of the same delayed signal,
// so after the first repeat (shifted down once) it runs two shifts below the left at the same
// level: what feeding back the upper sideband makes of it.
TEST (HostedSpiral, EachRepeatIsShiftedOnceMore)
{
    PluginAtTempo atTempo (120.0);
    ASSERT_NE (atTempo.hosted.instance, nullptr);
    auto& plugin = *atTempo.hosted.instance;

    setHosted (plugin, 1, (float) (0.5 + 0.5 * std::pow (0.1, 0.2))); // +100 Hz
    setHosted (plugin, 3, syncItem (4));                              // 6000 samples
    setHosted (plugin, 4, 0.5f);
    setHosted (plugin, 7, 1.0f); // stereo output
    settle (plugin);

    const size_t delay = 6000;
    const int repeats = 4;
    const double shift = 100.0;
    const auto out = render (plugin, burst ((repeats + 1) * delay, 2400, 1000.0, 0.1), 512);

    struct Strongest
    {
        double freqHz = 0.0, levelDb = -1e9, leadDb = 0.0;
    };

    // The strongest of the candidates 100 Hz apart in one repeat's window, and its lead in dB.
    auto strongest = [&] (const std::vector<float>& x, int n)
    {
        Strongest s;
        double second = -1e9;

        for (double f = 500.0; f <= 1700.0; f += shift)
        {
            const double db = ToneAnalysis::LevelDb (x.data() + (size_t) n * delay - 1000, delay, f, fs);

            if (db > s.levelDb)
            {
                second = s.levelDb;
                s.levelDb = db;
                s.freqHz = f;
            }
            else
            {
                second = std::max (second, db);
            }
        }

        s.leadDb = s.levelDb - second;
        return s;
    };

    for (int n = 1; n <= repeats; ++n)
    {
        const auto left = strongest (out.left, n);
        const auto right = strongest (out.right, n);
        EXPECT_EQ (left.freqHz, 1000.0 + shift * n) << "repeat " << n;
        EXPECT_EQ (right.freqHz, n == 1 ? 1000.0 - shift : 1000.0 + shift * (n - 2)) << "repeat " << n;
        EXPECT_GT (left.leadDb, 25.0) << "repeat " << n;
        EXPECT_GT (right.leadDb, 25.0) << "repeat " << n;
        EXPECT_NEAR (right.levelDb, left.levelDb, 0.2) << "repeat " << n;
    }
}

//==============================================================================
// Moving only one cut filter while a tone plays, as host automation does, changes what is
// heard by that filter's response alone.
namespace
{
struct HostedCutCase
{
    int index;      // 5 low cut, 6 high cut; the other one stays at its default
    float from, to; // normalised
    double toneHz;
};

float cutHz (int index, float normalised)
{
    return index == 5 ? Model::LowCutHz (normalised) : Model::HighCutHz (normalised);
}

void PrintTo (const HostedCutCase& c, std::ostream* os)
{
    *os << (c.index == 5 ? "low cut " : "high cut ") << cutHz (c.index, c.from) << " to "
        << cutHz (c.index, c.to) << " Hz under a " << c.toneHz << " Hz tone";
}

class HostedCutFilterAlone : public testing::TestWithParam<HostedCutCase>
{
};
} // namespace

TEST_P (HostedCutFilterAlone, MovingItWhileATonePlaysReachesTheSound)
{
    const auto c = GetParam();
    auto hosted = loadOrFail (fs, 512, 2);
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;

    setHosted (plugin, 0, 1.0f);
    setHosted (plugin, 4, 0.0f);
    setHosted (plugin, c.index, c.from);

    const float lowDefault = Model::LowCutHz (0.060402684f), highDefault = Model::HighCutHz (0.33110368f);
    auto cutsGain = [&] (float moving)
    {
        return Model::CutsGain (c.index == 5 ? cutHz (5, moving) : lowDefault,
                                c.index == 6 ? cutHz (6, moving) : highDefault, c.toneHz, fs);
    };

    const size_t half = 24576, measured = 12000;
    const auto tone = ToneAnalysis::Cosine (2 * half, c.toneHz, fs, 0.5);
    const auto before = render (plugin, std::vector<float> (tone.begin(), tone.begin() + (long) half), 512);
    setHosted (plugin, c.index, c.to);
    const auto after = render (plugin, std::vector<float> (tone.begin() + (long) half, tone.end()), 512);

    const double beforeDb =
        ToneAnalysis::LevelDb (before.left.data() + half - measured, measured, c.toneHz, fs);
    const double afterDb =
        ToneAnalysis::LevelDb (after.left.data() + half - measured, measured, c.toneHz, fs);
    EXPECT_NEAR (beforeDb - afterDb, 20.0 * std::log10 (cutsGain (c.from) / cutsGain (c.to)), 0.3);
    EXPECT_GE (beforeDb - afterDb, 25.0);
}

INSTANTIATE_TEST_SUITE_P (Moves, HostedCutFilterAlone,
                          testing::Values (HostedCutCase{ 6, 0.33110368f, 0.0f, 1000.0 },
                                           HostedCutCase{ 5, 0.0f, 1.0f, 100.0 }));
