// The built CLAP module's sound: the shifted tone at every rate, value events at their own
// sample, bypass, every block length, a NaN block.

#include "AllocationCounter.h"
#include "ClapTestSupport.h"
#include "ToneAnalysis.h"

#include <algorithm>
#include <random>
#include <string>

using namespace ysmer::clap_test;

namespace
{
// Renders test signals through instances of the module and checks the samples that come back,
// either by their level at chosen frequencies or by direct comparison with the input or a
// reference. The tests make an instance, check that it is valid, activate it before any audio
// runs, and finish with expectNoViolations. Parameter changes travel as events with a sample
// offset, which lets a test state exactly where the sound must change. The last test builds the
// CLAP process structures itself instead of using render, so that all preparation lies outside the
// stretch where allocations are counted.
std::vector<float> whiteNoise (size_t length, unsigned seed)
{
    // The seed is passed in, so a run repeats the same samples and a failing index can be found
    // again.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> x (length);

    for (auto& sample : x)
        sample = uniform (generator);

    return x;
}

// One case of the parameterised test; monoIn chooses between one and two input channels, while the
// output is read as left and right in both.
struct Rate
{
    double sampleRateHz;
    bool monoIn;
};

// GoogleTest wants unique names of letters, digits and underscores, so the rate is cut to an
// integer: 44100.0 with a stereo input gives 44100Hz_stereoIn.
std::string nameOf (const testing::TestParamInfo<Rate>& info)
{
    return std::to_string ((int) info.param.sampleRateHz) + "Hz_" +
           (info.param.monoIn ? "monoIn" : "stereoIn");
}

class ClapShift : public testing::TestWithParam<Rate>
{
};
} // namespace

TEST_P (ClapShift, ToneOf1kHzComesOutAt1100LeftAnd900Right)
{
    const auto [fs, monoIn] = GetParam();
    auto clap = makeInstance (monoIn);
    ASSERT_TRUE (clap->valid());
    ASSERT_TRUE (clap->activate (fs, 512));

    // The first half second is left out of the measurement, so the start of the sound does not
    // disturb the levels. At 48000 Hz samples 24000 to 47999 are measured, which hold whole
    // periods of all three tones: 450 at 900 Hz, 500 at 1000 Hz and 550 at 1100 Hz.
    const size_t settle = (size_t) fs / 2, measure = (size_t) fs / 2;
    const auto tone = ToneAnalysis::Cosine (settle + measure, 1000.0, fs, 0.5);
    const std::vector<std::vector<float>> input =
        monoIn ? std::vector<std::vector<float>>{ tone } : std::vector<std::vector<float>>{ tone, tone };
    const auto out = render (*clap, input, { 512 }, sidebandsOnly (100.0));

    const float* left = out.left.data() + settle;
    const float* right = out.right.data() + settle;
    const double left1100 = ToneAnalysis::LevelDb (left, measure, 1100.0, fs);
    const double right900 = ToneAnalysis::LevelDb (right, measure, 900.0, fs);
    // These absolute floors keep the relative checks below from passing on near silence. The 40 dB
    // are an amplitude ratio of 100: with left1100 at -8 dB, the left channel must stay under -48
    // dB at 900 and 1000 Hz.
    EXPECT_GT (left1100, -12.0);
    EXPECT_GT (right900, -12.0);
    EXPECT_LT (ToneAnalysis::LevelDb (left, measure, 900.0, fs), left1100 - 40.0);
    EXPECT_LT (ToneAnalysis::LevelDb (right, measure, 1100.0, fs), right900 - 40.0);
    EXPECT_LT (ToneAnalysis::LevelDb (left, measure, 1000.0, fs), left1100 - 40.0);
    expectNoViolations (*clap);
}

INSTANTIATE_TEST_SUITE_P (Rates, ClapShift,
                          testing::Values (Rate{ 44100.0, false }, Rate{ 48000.0, false },
                                           Rate{ 96000.0, false }, Rate{ 48000.0, true }),
                          nameOf);

// All dry, the output is the input bit for bit; all wet it is not. A value event inside a block
// moves that boundary to its own sample, whatever the block.
TEST (ClapEvents, ValueEventsTakeEffectAtTheirOwnSample)
{
    // The mix turns fully wet at wetAt and dry again at dryAt, but the second event is sent only
    // when dryAt lies after wetAt. In { 1000, 999, 999 } it is left out, and just the last sample
    // is wet.
    struct Case
    {
        uint32_t blockSize, wetAt, dryAt;
    };

    // The boundaries cover the first sample of a block, a single wet sample, positions in the
    // middle and the last sample.
    const Case cases[] = {
        { 64, 0, 63 }, { 64, 1, 2 }, { 64, 17, 40 }, { 1000, 999, 999 }, { 4096, 1234, 4000 }
    };

    for (const auto& c : cases)
    {
        auto clap = makeInstance();
        ASSERT_TRUE (clap->valid());
        ASSERT_TRUE (clap->activate (48000.0, 4096));
        // The block size doubles as the seed, so cases of the same size get the same noise.
        const auto in = whiteNoise (c.blockSize, c.blockSize);

        // One block to settle, all dry, then the block with the events.
        render (*clap, { in, in }, { c.blockSize }, { { 0, wetDryId, 0.0 }, { 0, feedbackId, 0.0 } });
        std::vector<ParamEvent> events{ { c.wetAt, wetDryId, 1.0 } };

        if (c.dryAt > c.wetAt)
            events.push_back ({ c.dryAt, wetDryId, 0.0 });

        const auto out = render (*clap, { in, in }, { c.blockSize }, events);
        // Without a dry event the wet stretch runs to the end of the block, so the index one past
        // the last sample stands in for the boundary.
        const uint32_t dryAgain = c.dryAt > c.wetAt ? c.dryAt : c.blockSize;

        for (uint32_t i = 0; i < c.blockSize; ++i)
        {
            // For { 64, 17, 40 } samples 0 to 16 and 40 to 63 must equal the input. Samples 17 to
            // 39 are wet, and of these only sample 17 is checked, after the loop.
            const bool dry = i < c.wetAt || i >= dryAgain;

            if (dry)
            {
                // The comparison is exact on purpose of the bit-for-bit rule, and ASSERT stops at
                // the first wrong sample instead of reporting thousands.
                ASSERT_EQ (out.left[i], in[i]) << "block " << c.blockSize << ", sample " << i;
                ASSERT_EQ (out.right[i], in[i]) << "block " << c.blockSize << ", sample " << i;
            }
        }

        // The first wet sample is the event's own.
        EXPECT_NE (out.left[c.wetAt], in[c.wetAt]) << "block " << c.blockSize;
        EXPECT_NE (out.right[c.wetAt], in[c.wetAt]) << "block " << c.blockSize;
        expectNoViolations (*clap);
    }
}

// Bypass passes the input through bit for bit, from the sample its event names; with a mono
// input both outputs carry it.
TEST (ClapBypass, PassesTheInputBitForBitFromItsEvent)
{
    for (const bool monoIn : { false, true })
    {
        auto clap = makeInstance (monoIn);
        ASSERT_TRUE (clap->valid());
        ASSERT_TRUE (clap->activate (48000.0, 512));
        // Each channel has its own seed, so with a stereo input swapped or mixed channels would
        // not pass.
        const auto left = whiteNoise (48000, 1), right = whiteNoise (48000, 2);
        const std::vector<std::vector<float>> input =
            monoIn ? std::vector<std::vector<float>>{ left } : std::vector<std::vector<float>>{ left, right };
        const auto& expectedRight = monoIn ? left : right;
        // Sample 100 lies inside the first block of 512, so the switch has to happen in the middle
        // of a block.
        const uint32_t bypassAt = 100;

        auto events = sidebandsOnly (100.0);
        events.push_back ({ bypassAt, bypassId, 1.0 });
        const auto out = render (*clap, input, { 512, 37, 1, 4096 }, events);

        // The sample just before the event must still be processed. Without this check a bypass
        // applied from the start of the block would pass.
        EXPECT_NE (out.left[bypassAt - 1], left[bypassAt - 1]);

        for (size_t i = bypassAt; i < left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], left[i]) << i << (monoIn ? " mono in" : " stereo in");
            ASSERT_EQ (out.right[i], expectedRight[i]) << i << (monoIn ? " mono in" : " stereo in");
        }

        expectNoViolations (*clap);
    }
}

// Every block length from 1 to 4096, and lengths that change from block to block, give the
// output of whole 4096-sample blocks (within the engine's noise trace, which differs between
// instances), at every rate.
TEST (ClapBlocks, EveryBlockLengthGivesTheSameOutputAtEveryRate)
{
    const std::vector<std::vector<uint32_t>> patterns = {
        { 1 }, { 2 }, { 7 }, { 64 }, { 333 }, { 4095 }, { 1, 4096, 17, 512, 3 }
    };

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto tone = ToneAnalysis::Cosine ((size_t) fs / 4, 1000.0, fs, 0.5);
        auto events = sidebandsOnly (100.0);
        // With feedback on, the comparison also covers what is carried over from earlier blocks,
        // where an error at a block boundary would come back.
        events.push_back ({ 0, feedbackId, 0.5 });

        auto reference = makeInstance();
        ASSERT_TRUE (reference->valid());
        ASSERT_TRUE (reference->activate (fs, 4096));
        const auto expected = render (*reference, { tone, tone }, { 4096 }, events);

        for (const auto& pattern : patterns)
        {
            // A fresh instance for each pattern starts from the same state as the reference did,
            // so no sound of an earlier pattern can leak in.
            auto clap = makeInstance();
            ASSERT_TRUE (clap->valid());
            ASSERT_TRUE (clap->activate (fs, 4096));
            const auto out = render (*clap, { tone, tone }, pattern, events);
            // One maximum over both channels is kept, so a failing pattern is reported once and
            // not for each sample.
            float largest = 0.0f;

            for (size_t i = 0; i < tone.size(); ++i)
                largest = std::max ({ largest, std::abs (out.left[i] - expected.left[i]),
                                      std::abs (out.right[i] - expected.right[i]) });

            // 2e-4 is about -74 dB against full scale: above the small noise differences between
            // instances, far below the tone's amplitude of 0.5.
            EXPECT_LT (largest, 2e-4f)
                << fs << " Hz, blocks of " << pattern.front() << " (first of " << pattern.size() << ")";
            expectNoViolations (*clap);
        }
    }
}

// A block of NaN input (a faulty host or source) leaves no trace once it has passed: every
// later sample is a number, and the echo sounds as before.
TEST (ClapNaN, NaNInputHeals)
{
    const double fs = 48000.0;
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    ASSERT_TRUE (clap->activate (fs, 512));

    auto events = sidebandsOnly (100.0);
    events.push_back ({ 0, feedbackId, 0.5 });
    const std::vector<float> poison (512, std::nanf (""));
    // The output of this block is dropped, because only what comes after it has to be finite.
    render (*clap, { poison, poison }, { 512 }, events);

    const auto tone = ToneAnalysis::Cosine ((size_t) fs, 1000.0, fs, 0.5);
    // No events are sent here: the same instance goes on, so the shift and feedback set with the
    // NaN block are still in force.
    const auto out = render (*clap, { tone, tone }, { 512 });

    for (size_t i = 0; i < tone.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i])) << i;
        ASSERT_TRUE (std::isfinite (out.right[i])) << i;
    }

    // The levels come from the second half second alone, samples 24000 to 47999.
    const size_t half = tone.size() / 2;
    EXPECT_GT (ToneAnalysis::LevelDb (out.left.data() + half, half, 1100.0, fs), -12.0);
    EXPECT_GT (ToneAnalysis::LevelDb (out.right.data() + half, half, 900.0, fs), -12.0);
    expectNoViolations (*clap);
}

// The audio thread's calls allocate nothing, whatever events they carry: blocks with value
// events for every parameter and the bypass switched on and off inside them, and the flush.
TEST (ClapRealtime, ProcessAndFlushAllocateNothing)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    ASSERT_TRUE (clap->activate (48000.0, 512));
    const auto* p = clap->plugin;
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    std::vector<clap_event_param_value_t> values;

    // Nine parameters at three times give 27 events, all of them sent with each process call and
    // each flush.
    for (clap_id id :
         { wetDryId, shiftId, delayId, syncId, feedbackId, lowCutId, highCutId, stereoId, bypassId })
        for (uint32_t time : { 0u, 100u, 300u })
        {
            clap_event_param_value_t event{};
            event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            event.note_id = -1;
            // -1 for note, port, channel and key is CLAP's wildcard: the event addresses the
            // parameter as a whole, not one voice.
            event.port_index = event.channel = event.key = -1;
            // At sample 100 each parameter gets 1.0; at 0 and 300 it gets 0, 0.25, 0.5 or 0.75 by
            // its id. An id of 6, for example, leaves 6 % 4 = 2 and gets 0.5.
            event.value = time == 100u ? 1.0 : 0.25 * (id % 4);
            values.push_back (event);
        }

    // CLAP wants input events in order of time, but the loops above produce 0, 100, 300 for one
    // parameter after another. The stable sort keeps the parameters' order within each time.
    std::stable_sort (values.begin(), values.end(),
                      [] (auto& a, auto& b) { return a.header.time < b.header.time; });
    // The lambdas capture nothing, so they convert to the plain function pointers CLAP takes. They
    // reach the vector through ctx, so it must outlive the calls and stay unchanged during them.
    clap_input_events_t in{ &values,
                            [] (const clap_input_events_t* l) -> uint32_t
                            { return (uint32_t) static_cast<const decltype (values)*> (l->ctx)->size(); },
                            [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
                            { return &(*static_cast<const decltype (values)*> (l->ctx))[i].header; } };
    // Each output event is accepted and dropped; storing it could allocate inside the counted
    // stretch.
    clap_output_events_t out{ nullptr,
                              [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };

    const auto tone = ToneAnalysis::Cosine (512, 1000.0, 48000.0, 0.5);
    std::vector<float> left (512), right (512);
    const float* ins[] = { tone.data(), tone.data() };
    float* outs[] = { left.data(), right.data() };
    clap_audio_buffer_t input{}, output{};
    input.data32 = const_cast<float**> (ins);
    input.channel_count = 2;
    output.data32 = outs;
    output.channel_count = 2;
    clap_event_transport_t transport{};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 97.0;
    clap_process_t block{};
    block.frames_count = 512;
    block.transport = &transport;
    block.audio_inputs = &input;
    block.audio_outputs = &output;
    block.audio_inputs_count = block.audio_outputs_count = 1;
    block.in_events = &in;
    block.out_events = &out;

    // The start value of -1 fails the check below if the count is never taken.
    long allocations = -1;
    // The count is taken inside the job, so handing the job to the audio thread is not part of it.
    clap->onAudioThread (
        [&]
        {
            allocations = ysmer::test::allocationsDuring (
                [&]
                {
                    for (int i = 0; i < 20; ++i)
                    {
                        // The block points at this transport, so each round sees a new tempo, from
                        // 90 to 109, and work caused by a tempo change is counted too.
                        transport.tempo = 90.0 + i;
                        p->process (p, &block);
                        params->flush (p, &in, &out);
                    }
                });
        });
    EXPECT_EQ (allocations, 0);
    expectNoViolations (*clap);
}
