// What a host sees of the built bundle: identity, layouts, parameters, bypass.
#include "HostedFixture.h"
#include "YPlug_Kestrane.h"

using namespace ysmer;
using namespace ysmer::test;

namespace
{
// Puts exactly one bus on each side, the same shape StartsStereoInStereoOut finds on a new
// instance, so a refusal comes from the channel sets and not from the bus count.
juce::AudioPluginInstance::BusesLayout layoutOf (const juce::AudioChannelSet& in,
                                                 const juce::AudioChannelSet& out)
{
    juce::AudioPluginInstance::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Writes start + step * i over the whole channel. The value changes from sample to sample, so an
// exact comparison also notices a delayed or scaled copy. With 0.25 and -0.001, 256 samples run
// from 0.25 down to about -0.005.
void fillRamp (juce::AudioBuffer<float>& buffer, int channel, float start, float step)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (channel, i, start + step * (float) i);
}
} // namespace

// The version and category strings are also expected of the factory's class information in
// HostedFactoryTest.cpp, so a new version has to be entered in both tests.
TEST (HostedIdentity, ReportsNameVendorVersionAndCategory)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);

    EXPECT_EQ (hosted.description.name, "YsmerKestrane");
    EXPECT_EQ (hosted.description.manufacturerName, "Ysmer DSP, LLC");
    EXPECT_EQ (hosted.description.version, "1.2.8");
    EXPECT_EQ (hosted.description.category, "Fx|Delay");
    EXPECT_EQ (hosted.description.pluginFormatName, "VST3");
    EXPECT_FALSE (hosted.description.isInstrument);
    EXPECT_EQ (hosted.instance->getName(), "YsmerKestrane");
    EXPECT_FALSE (hosted.instance->acceptsMidi());
    EXPECT_FALSE (hosted.instance->producesMidi());
    EXPECT_EQ (hosted.instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (hosted.instance->hasEditor());
}

// Creates the instance directly rather than through loadOrFail, which takes an input count, so the
// buses are seen just as creation leaves them.
TEST (HostedIdentity, StartsStereoInStereoOut)
{
    juce::String error;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // The factory holds two classes, but only the audio module class is a plug-in to the scan,
    // hence one description. The assertion also guards the types[0] below.
    format.findAllTypesForFile (types, moduleToScan (bundleUnderTest()).getFullPathName());
    ASSERT_EQ (types.size(), 1);

    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool accepted;
};

TEST (HostedIdentity, AcceptsMonoOrStereoInWithStereoOutOnly)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    hosted.instance->releaseResources(); // layouts are negotiated while inactive

    using Set = juce::AudioChannelSet;
    // The refused rows fail in different ways: mono -> mono and stereo -> mono have a good input
    // but a wrong output, LCR -> stereo has only a wrong input, and quad -> quad is wrong on both
    // sides.
    const LayoutCase cases[] = {
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true },
        { "mono -> stereo", Set::mono(), Set::stereo(), true },
        { "mono -> mono", Set::mono(), Set::mono(), false },
        { "stereo -> mono", Set::stereo(), Set::mono(), false },
        { "LCR -> stereo", Set::createLCR(), Set::stereo(), false },
        { "stereo -> LCR", Set::stereo(), Set::createLCR(), false },
        { "quad -> quad", Set::quadraphonic(), Set::quadraphonic(), false },
    };

    // A disabled input is not offered here: a VST3 host expresses it as an
    // inactive bus that keeps its arrangement, which the plug-in then accepts.
    for (const auto& c : cases)
        EXPECT_EQ (hosted.instance->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted) << c.name;
}

TEST (HostedIdentity, ExposesEightParametersAndTheFrameworkBypass)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);

    struct Expected
    {
        const char* name;
        const char* id;
        float defaultValue;
        const char* units;
    };

    // Rows are in parameter index order, and each ID is 48 plus the index. Defaults are
    // normalised, not in the units named beside them. The lowCut and highCut defaults are repeated
    // in HostedSignalFeedbackTest.cpp, whose expected filter gains depend on them.
    const Expected expected[] = {
        { "wetDry", "48", 0.5f, "%" },          { "shift", "49", 0.500075f, "Hz" },
        { "delay", "50", 0.0009900099f, "ms" }, { "sync", "51", 0.0f, "" },
        { "feedback", "52", 0.5f, "%" },        { "lowCut", "53", 0.060402684f, "Hz" },
        { "highCut", "54", 0.33110368f, "Hz" }, { "stereo", "55", 1.0f, "" },
    };

    // pluginParameters leaves the bypass out, so it gives 8 where the instance itself lists 9.
    const auto parameters = pluginParameters (*hosted.instance);
    ASSERT_EQ (parameters.size(), 8);
    EXPECT_EQ (hosted.instance->getParameters().size(), 9);

    for (int i = 0; i < 8; ++i)
    {
        // The parameter ID is only available on the hosted parameter type, so the cast has to
        // succeed before anything is read.
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (parameter->getName (128), expected[i].name);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), expected[i].defaultValue);
        // A fresh instance must sit at its defaults, so this also fails if loading alters a value.
        EXPECT_FLOAT_EQ (parameter->getValue(), expected[i].defaultValue);
        EXPECT_TRUE (parameter->isAutomatable());
        // Sync and output mode select items (see SyncAndOutputModeAreSteppedWithTheirItems).
        EXPECT_EQ (parameter->isDiscrete(), i == 3 || i == 7);
        EXPECT_EQ (parameter->getLabel(), expected[i].units);
    }

    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (hosted.instance->getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_EQ (bypass->getParameterID(), "8");
    EXPECT_EQ (bypass->getNumSteps(), 2);
}

// Samples are compared for exact equality, so bypass may add neither gain, delay nor rounding.
// With one input, both outputs must carry the left channel.
TEST (HostedIdentity, BypassCopiesTheInputAndLeavesStereoAlone)
{
    for (const int numInputs : { 1, 2 })
    {
        SCOPED_TRACE (numInputs);
        auto hosted = loadOrFail (48000.0, 256, numInputs);
        ASSERT_NE (hosted.instance, nullptr);
        hosted.instance->getBypassParameter()->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> buffer (2, 256);
        fillRamp (buffer, 0, 0.25f, -0.001f);
        fillRamp (buffer, 1, -0.5f, 0.002f);
        juce::AudioBuffer<float> input (buffer);

        for (int block = 0; block < 3; ++block)
        {
            // Processing overwrites the buffer in place, so the input is put back before each
            // block. Only the last of the three blocks is compared.
            buffer.makeCopyOf (input);
            processHosted (*hosted.instance, buffer);
        }

        // For mono input the second ramp is still in the buffer's right channel, and expecting
        // channel 0 there shows that it was replaced and not passed through.
        const int rightSource = numInputs == 1 ? 0 : 1;

        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;
            ASSERT_EQ (buffer.getSample (1, i), input.getSample (rightSource, i)) << i;
        }
    }
}

// The empty block comes first and a normal one follows on the same instance, so the test also
// catches state spoiled by the empty block that would surface later as NaN or infinity.
TEST (HostedIdentity, ZeroSampleBlockIsHarmless)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);

    juce::AudioBuffer<float> empty (2, 0);
    processHosted (*hosted.instance, empty);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processHosted (*hosted.instance, buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST (HostedIdentity, SyncAndOutputModeAreSteppedWithTheirItems)
{
    auto hosted = ysmer::test::loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    const auto parameters = ysmer::pluginParameters (*hosted.instance);
    ASSERT_EQ (parameters.size(), 8);

    // The six continuous parameters report the framework's default step count, which is how a host
    // tells them from the stepped ones.
    for (const int index : { 0, 1, 2, 4, 5, 6 })
        EXPECT_EQ (parameters[index]->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());

    struct Stepped
    {
        int index, numSteps;
    };

    for (const auto& [index, numSteps] : { Stepped{ 3, 24 }, Stepped{ 7, 2 } })
    {
        auto* parameter = parameters[index];
        ASSERT_TRUE (parameter->isDiscrete());
        // Fatal on mismatch because numSteps drives the loop and the division below.
        ASSERT_EQ (parameter->getNumSteps(), numSteps);

        for (int state = 0; state < numSteps; ++state)
        {
            SCOPED_TRACE ("parameter " + juce::String (index) + ", state " + juce::String (state));
            // States are spread evenly with both ends included: of 24 sync states, state 5 is 5 /
            // 23, about 0.2174, and state 23 is exactly 1.
            const float value = (float) state / (float) (numSteps - 1);
            parameter->setValue (value);
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            // The block carries the new value through the plug-in before it is read back.
            ysmer::test::processHosted (*hosted.instance, buffer);

            // The value arrives whole, so it selects the item it always selected: sync states 0
            // and 1 free time, then note value state - 1; the texts are those of the values.
            EXPECT_EQ (parameter->getValue(), value);

            if (index == 3)
            {
                // The index runs one behind the state: 0 gives -1, 5 gives 4 and 23 gives 22.
                EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised (parameter->getValue()),
                           std::max (state - 1, -1));
                // The text is the state number with two decimals, so state 5 reads "5.00" rather
                // than a note name.
                EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String ((double) state, 2));
            }
            else
            {
                EXPECT_EQ (parameter->getCurrentValueAsText(), state == 0 ? "mono" : "stereo");
            }
        }
    }
}
