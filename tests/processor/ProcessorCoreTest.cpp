// The processor shell: construction, framework answers, the block driver and the
// change broadcast, on the class itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AllocationCounter.h"
#include "YsmerKestrane2016.h"

namespace
{
// Counts change callbacks, which arrive on the message thread.
struct ChangeCounter : juce::ChangeListener
{
    // A plain int is enough, because dispatchPendingMessages runs the callback synchronously on
    // the thread that calls it.
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

// Delivers a pending change message now, as the message loop later would.
void deliverPendingMessages (YsmerKestrane& processor)
{
    // Several changes pending at once arrive as a single callback, so a test that counts changes
    // has to deliver after each one. With nothing pending this does nothing.
    processor.dispatchPendingMessages();
}

// A play head reporting a fixed tempo, as a host transport would.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    // Empty until a test sets it, and it can be emptied again to play a transport that knows its
    // position but not its tempo.
    juce::Optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

// Runs one block in place with no MIDI: the buffer holds the input on entry and the output on
// return.
void process (YsmerKestrane& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (ProcessorCore, ConstructsWithDefaultsAt48kHzAndEditorSize530x260)
{
    YsmerKestrane processor;

    EXPECT_EQ (processor.uiWidth, 530);
    EXPECT_EQ (processor.uiHeight, 260);
    // Both values hold straight after construction, before a host has given a rate or a play head.
    EXPECT_EQ (processor.engine.sampleRate.load(), 48000.0f);
    EXPECT_EQ (processor.engine.tempo.load(), 120.0f);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (processor.getParameter (i), processor.getParameterDefaultValue (i)) << i;

    // Index 8 is one past the last parameter and -1 lies before the first; both answer 0 instead
    // of reading outside the table.
    EXPECT_EQ (processor.getParameterDefaultValue (8), 0.0f);
    EXPECT_EQ (processor.getParameterDefaultValue (-1), 0.0f);

    // The cut sections hold their 200 Hz and 5000 Hz coefficients before any block.
    EXPECT_FLOAT_EQ (processor.engine.lowCutSection.a1, -0.97415835f);
    EXPECT_FLOAT_EQ (processor.engine.highCutSection.a1, -0.5068763f);
    // b0 and the size of a1 add up to 1 (0.4931237 + 0.5068763), which gives a one-pole low-pass
    // of the form y = b0 * x - a1 * y1 unity gain at 0 Hz.
    EXPECT_FLOAT_EQ (processor.engine.highCutSection.b0, 0.4931237f);
}

TEST (ProcessorCore, AnswersTheFrameworkQuestions)
{
    YsmerKestrane processor;

    EXPECT_EQ (processor.getName(), "YsmerKestrane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
    EXPECT_FALSE (processor.silenceInProducesSilenceOut());
    EXPECT_EQ (processor.getNumParameters(), 8);

    for (int channel = 0; channel < 2; ++channel)
    {
        // Channel names count from 1 while indexes count from 0, so channel 0 is called "1".
        EXPECT_EQ (processor.getInputChannelName (channel), juce::String (channel + 1));
        EXPECT_EQ (processor.getOutputChannelName (channel), juce::String (channel + 1));
        EXPECT_TRUE (processor.isInputChannelStereoPair (channel));
        EXPECT_TRUE (processor.isOutputChannelStereoPair (channel));
    }

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorCore, AaxIdsFollowTheMainInputLayoutOnly)
{
    YsmerKestrane processor;
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool audioSuite;
        const char* id;
    };

    // The last letter is 'a' for a mono input and 'b' otherwise, and the second is 'y' for
    // AudioSuite and 'c' otherwise. The first two rows differ only in their output, which has no
    // say. The last row shows that the layout is compared and not the channel count: one discrete
    // channel is not mono, so it gets 'b'.
    const Case cases[] = {
        { Set::mono(), Set::stereo(), false, "jcaa" },
        { Set::mono(), Set::mono(), false, "jcaa" },
        { Set::stereo(), Set::stereo(), false, "jcab" },
        { Set::mono(), Set::stereo(), true, "jyaa" },
        { Set::stereo(), Set::stereo(), true, "jyab" },
        { Set::discreteChannels (1), Set::stereo(), false, "jcab" },
    };

    for (const auto& c : cases)
    {
        const auto id = (juce::uint32) processor.getAAXPluginIDForMainBusConfig (c.in, c.out, c.audioSuite);
        // The id packs four characters with the first in the highest byte, so 'j' comes from the
        // shift by 24. The closing 0 makes the array a C string for the comparison.
        const char text[] = { (char) (id >> 24), (char) (id >> 16), (char) (id >> 8), (char) id, 0 };
        EXPECT_STREQ (text, c.id) << c.in.getDescription() << " " << c.audioSuite;
    }
}

TEST (ProcessorCore, LayoutCheckLooksAtChannelCountsOfTheMainBuses)
{
    YsmerKestrane processor;
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    // Accepted are one or two channels in with exactly two out. Discrete pairs pass because only
    // counts matter here, unlike in the AAX ids; disabled counts as 0 channels and LCR as 3.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::discreteChannels (2), Set::discreteChannels (2), true },
        { Set::mono(), Set::mono(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::createLCR(), Set::stereo(), false },
        { Set::stereo(), Set::createLCR(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

        // Extra buses beyond the main ones do not change the answer.
        layout.inputBuses.add (Set::createLCR());
        // The added LCR bus would be refused as a main input, so an unchanged answer shows that
        // only the first bus on each side is read.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (ProcessorCore, BroadcastsOnceForEachEffectiveChange)
{
    YsmerKestrane processor;
    ChangeCounter counter;
    processor.addChangeListener (&counter);

    processor.setParameter (0, processor.getParameter (0)); // unchanged: nothing
    deliverPendingMessages (processor);
    EXPECT_EQ (counter.count, 0);

    processor.setParameter (0, 0.25f);
    deliverPendingMessages (processor);
    EXPECT_EQ (counter.count, 1);

    // Out of range is stored clamped, so the same value goes through again.
    processor.setParameter (0, 1.5f);
    // Delivering between the two writes matters: left pending together they would merge into one
    // callback and the total would be 2, not 3.
    deliverPendingMessages (processor);
    processor.setParameter (0, 1.5f);
    deliverPendingMessages (processor);
    EXPECT_EQ (counter.count, 3);
    EXPECT_EQ (processor.getParameter (0), 1.0f);

    // The counter is declared after the processor and so destroyed first; it must be unregistered
    // before that, as the broadcaster keeps a pointer to it.
    processor.removeChangeListener (&counter);
}

TEST (ProcessorCore, IgnoresBadIndexesAndNonFiniteValues)
{
    YsmerKestrane processor;
    ChangeCounter counter;
    processor.addChangeListener (&counter);

    // Infinities are ignored, not clamped to an end of the range as 1.5 is. NaN compares false
    // with everything, so a range comparison alone would not reliably catch it.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
        for (int i = 0; i < 8; ++i)
            processor.setParameter (i, bad);

    processor.setParameter (-1, 0.3f);
    processor.setParameter (8, 0.3f);
    // One delivery covers all the writes above, since a single effective change among them would
    // leave a message pending.
    deliverPendingMessages (processor);

    EXPECT_EQ (counter.count, 0);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (processor.getParameter (i), processor.getParameterDefaultValue (i)) << i;

    EXPECT_EQ (processor.getParameter (8), 0.0f);
    EXPECT_EQ (processor.getParameterName (8), "");
    EXPECT_EQ (processor.getParameterText (-3), "");
    processor.removeChangeListener (&counter);
}

TEST (ProcessorCore, BlockDriverKeepsTheLastGoodSampleRate)
{
    YsmerKestrane processor;
    // A rate of 0 is what a host that has not set one yet reports; the engine must stay at its
    // initial 48000.
    processor.setPlayConfigDetails (2, 2, 0.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    process (processor, buffer);
    EXPECT_EQ (processor.engine.sampleRate.load(), 48000.0f);

    // Only the first rate is good, and the five after it must each leave 44100 in place. The last
    // two are finite and positive, so they are refused for their size alone.
    for (const double rate : { 44100.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 1.0e12, 0.5 })
    {
        // This only stores the rate in the processor; the engine takes it over in the next
        // processBlock, with no prepareToPlay in between.
        processor.setRateAndBufferSizeDetails (rate, 64);
        buffer.clear();
        process (processor, buffer);
        EXPECT_EQ (processor.engine.sampleRate.load(), 44100.0f) << rate;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    // A block of no samples still adopts a new rate and tempo.
    FixedTempoPlayHead playHead;
    playHead.bpm = 90.0;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (96000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);
    EXPECT_EQ (processor.engine.sampleRate.load(), 96000.0f);
    EXPECT_EQ (processor.engine.tempo.load(), 90.0f);

    // A position without a tempo reads as the framework's default of 120.
    playHead.bpm = {};
    process (processor, empty);
    EXPECT_EQ (processor.engine.tempo.load(), 120.0f);
    // The play head is destroyed before the processor, which holds only a pointer to it, so it is
    // detached first.
    processor.setPlayHead (nullptr);
}

TEST (ProcessorCore, MonoInputFeedsBothSidesAndBypassCopiesIt)
{
    YsmerKestrane processor;
    // With one input and two outputs, channel 0 of the buffer carries the input and channel 1 is
    // output only.
    processor.setPlayConfigDetails (1, 2, 48000.0, 32);
    processor.setParameter (0, 0.0f);  // all dry: the output is the input, bit for bit
    processor.setParameter (1, 0.75f); // a running oscillator, which bypass must freeze

    juce::AudioBuffer<float> buffer (2, 32);

    for (int i = 0; i < 32; ++i)
    {
        // A ramp gives each sample its own value, so a shifted or repeated sample would show.
        buffer.setSample (0, i, 0.01f * (float) i);
        buffer.setSample (1, i, 99.0f); // not an input: must be overwritten
    }

    process (processor, buffer);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 0.01f * (float) i);
        EXPECT_EQ (buffer.getSample (1, i), 0.01f * (float) i);
    }

    // Taken after the normal block, so the comparison at the end covers the bypassed block alone.
    const auto phaseBefore = processor.engine.phase;
    juce::MidiBuffer midi;

    for (int i = 0; i < 32; ++i)
        buffer.setSample (1, i, -7.0f);

    // Channel 0 still holds the ramp, because the all-dry block returned its input unchanged; only
    // channel 1 was overwritten with a value that must disappear.
    processor.processBlockBypassed (buffer, midi);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 0.01f * (float) i);
        EXPECT_EQ (buffer.getSample (1, i), 0.01f * (float) i);
    }

    EXPECT_EQ (processor.engine.phase, phaseBefore);
}

TEST (ProcessorCore, BlocksWithAutomationAndRateChangesAllocateNothing)
{
    YsmerKestrane processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 128);
    FixedTempoPlayHead playHead;
    playHead.bpm = 133.0;
    processor.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    buffer.clear();

    long allocations = 0;

    for (int block = 0; block < 40; ++block)
    {
        // The rate changes halfway, so adopting a new rate in the middle of a stream falls under
        // the count as well.
        if (block == 20)
            processor.setRateAndBufferSizeDetails (96000.0, 128);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (ch, i, std::sin (0.03f * (float) (block * 128 + i + ch)));

        // Only the work inside the lambda is counted, not the filling of the buffer. The values
        // step through eighths from 0 to 1: in block 1, index 3 gives 8 % 9 = 8, so 1.0, and index
        // 4 gives 9 % 9 = 0, so 0.0. From one block to the next a parameter moves by 5 modulo 9,
        // so it never repeats its last value and the change broadcast is exercised too.
        allocations += ysmer::test::allocationsDuring (
            [&]
            {
                // Automation on the audio thread, as the framework applies it before a block.
                for (int index = 0; index < 8; ++index)
                    processor.setParameter (index, (float) ((block * 5 + index) % 9) / 8.0f);

                processor.processBlock (buffer, midi);
                processor.processBlockBypassed (buffer, midi);
            });
    }

    EXPECT_EQ (allocations, 0);
    processor.setPlayHead (nullptr);
}
