#include "YsmerKestrane2016.h"
#include "YsmerKestraneEditor2016.h"
#include "YsmerKestraneXmlGuard.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
constexpr int numParameters = YPlug_Kestrane::numParameters;

constexpr const auto& parameterNames = YPlug_Kestrane::parameterNames;

// Attribute names in the settings document. Parameter 0 is stored as
// "wetDryMix", not under its parameter name; saved projects depend on it.
const char* const stateAttributeNames[numParameters] = { "wetDryMix", "shift",  "delay",   "sync",
                                                         "feedback",  "lowCut", "highCut", "stereo" };

const char* const stateTag = "MYPLUGINSETTINGS";

// Each parameter's unit; its texts end in it after a space. Sync and output mode have none.
const char* const parameterUnits[numParameters] = { "%", "Hz", "ms", "", "%", "Hz", "Hz", "" };

bool isParameterIndex (int index) noexcept
{
    return index >= 0 && index < numParameters;
}

// Narrows a host- or file-supplied double without the undefined behaviour of an
// out-of-range conversion: finite values saturate at the float limits.
float narrowToFloat (double value) noexcept
{
    if (std::isfinite (value))
        return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(),
                                     (double) std::numeric_limits<float>::max(), value);

    return (float) value;
}

// The settings document's size fields: optional white space, an optional sign,
// decimal digits; 0 when no digit comes first. Saturates at the int limits
// rather than wrapping, so a corrupt project cannot turn a huge width negative.
int readStoredInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 magnitude = 0;
    const juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (*p >= '0' && *p <= '9')
    {
        magnitude = juce::jmin (limit, magnitude * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    const auto value = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

// The framework's reading of a double attribute (decimal or exponent notation, 0 when the
// text does not begin with a number), safe for hostile text: the framework gathers the
// exponent's digits in an int without a limit, which overflows past ten digits. An exponent
// of more than seven significant digits lies beyond the range of a double whatever the
// mantissa of a document within maxSettingsTextBytes, so it is cut to 9999999 first, which
// leaves the framework's answer (an infinity or a zero) as it was.
double readStoredDouble (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    for (bool pointSeen = false; p.isDigit() || (*p == '.' && !pointSeen); ++p)
        pointSeen = pointSeen || *p == '.';

    if (*p == 'e' || *p == 'E')
    {
        auto digits = p + 1;

        if (*digits == '-' || *digits == '+')
            ++digits;

        while (*digits == '0')
            ++digits;

        auto end = digits;
        int numDigits = 0;

        for (; end.isDigit(); ++end)
            ++numDigits;

        if (numDigits > 7)
        {
            const auto cut = juce::String (text.getCharPointer(), digits) + "9999999" + juce::String (end);
            return cut.getDoubleValue();
        }
    }

    return text.getDoubleValue();
}

// The framework's XML block: this magic number, a little-endian length, the text.
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

// Limits on a settings document before it reaches the framework's XML parser (see
// YsmerKestraneXmlGuard.h for why each is there). A saved document is one element of about
// 330 bytes; the limits leave ample room for additions while keeping a corrupt or hostile
// project from harming the host.
constexpr ysmer::XmlLimits settingsLimits{ 1 << 20, 64, 64 };

constexpr juce::int32 fourCharCode (const char (&code)[5]) noexcept
{
    return (juce::int32) (
        ((juce::uint32) (unsigned char) code[0] << 24) | ((juce::uint32) (unsigned char) code[1] << 16) |
        ((juce::uint32) (unsigned char) code[2] << 8) | (juce::uint32) (unsigned char) code[3]);
}

juce::String withDecimals (float value, int decimals)
{
    return juce::String ((double) value, decimals);
}

// Cut-offs show in steps of 10 Hz, exact halves going to the even neighbour.
juce::String cutoffText (float valueHz)
{
    const float roundedHz = (float) juce::roundToInt (valueHz * 0.1f) * 10.0f;
    return withDecimals (roundedHz, 0) + " Hz";
}
// The LV2 client writes a bus that is not active by default into the description as ports a
// host may leave unconnected, and hosts that honour that connect no audio at all: there the
// main buses are declared active, as the plug-in needs them. Every other client keeps the
// buses as they always were (the VST3 client activates them itself).
bool mainBusesActiveByDefault() noexcept
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2;
}

// Steps a host may offer for the stepped parameters: sync j / 23 for j = 0 ... 23 (0 and 1 / 23
// both free time, every other state one note value), and the output mode's mono and stereo.
constexpr int syncSteps = 24;
constexpr int outputModeSteps = 2;

thread_local YsmerKestrane* processorJustCreated = nullptr;
} // namespace

//==============================================================================
YsmerKestrane::YsmerKestrane()
    : juce::AudioProcessor (
          BusesProperties()
              .withInput ("Input", juce::AudioChannelSet::stereo(), mainBusesActiveByDefault())
              .withOutput ("Output", juce::AudioChannelSet::stereo(), mainBusesActiveByDefault()))
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        changeHandOver.messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    for (const int index : YPlug_Kestrane::defaultSettingOrder)
        setParameter (index, YPlug_Kestrane::GetParameterDefaultValue (index));

    // The first editor refreshes from these values once it is open, whichever thread built
    // the processor: built on a host's own thread they reach it through the hand-over anyway,
    // and the desktop application builds it on the message thread, where the change message
    // above found no listener yet. Every editor therefore shows the refreshed texts.
    changeHandOver.pending.store (true, std::memory_order_release);

    // Nothing processes yet, so the cut sections can take their first coefficients here
    // rather than at the first sample.
    engine.UpdateCutFilters();

    uiWidth = 530;
    uiHeight = 260;
}

YsmerKestrane::~YsmerKestrane() = default;

const juce::String YsmerKestrane::getName() const
{
    return "YsmerKestrane";
}

// The engine takes the host's rate at the next block, where it is known for sure.
void YsmerKestrane::prepareToPlay (double, int) {}

void YsmerKestrane::releaseResources() {}

// Channel 0 is always the left input and output. The right input is channel 0 too
// with a mono input; the right output is channel 1 whenever there are two outputs.
// Audio thread: no allocation, no lock.
YsmerKestrane::RightChannels YsmerKestrane::rightChannels (int numChannels) const noexcept
{
    return { juce::jmin (getTotalNumInputChannels() == 1 ? 0 : 1, numChannels - 1),
             juce::jmin (getTotalNumOutputChannels() == 1 ? 0 : 1, numChannels - 1) };
}

// Audio thread: no allocation, no lock of ours, no system call.
void YsmerKestrane::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A rate of 0 (none set yet), a negative or a non-finite one would divide the
    // engine's formulas by nonsense: keep the last good rate instead.
    const double hostRateHz = getSampleRate();

    if (std::isfinite (hostRateHz) && hostRateHz >= 1.0 &&
        hostRateHz <= (double) std::numeric_limits<int>::max())
        engine.SetSampleRate ((int) hostRateHz);

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            engine.SetHostTempo (narrowToFloat (position->getBpm().orFallback (120.0)));

    if (numChannels < 1 || numSamples <= 0)
        return;

    const auto right = rightChannels (numChannels);
    auto* const* channels = buffer.getArrayOfWritePointers();

    engine.Process (channels[0], channels[right.input], channels[0], channels[right.output], numSamples);
}

// Audio thread: no allocation, no lock. The engine stands still while bypassed.
void YsmerKestrane::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numChannels = buffer.getNumChannels();

    if (numChannels < 1)
        return;

    const auto right = rightChannels (numChannels);

    if (right.input != right.output)
        buffer.copyFrom (right.output, 0, buffer, right.input, 0, buffer.getNumSamples());
}

// The feedback can ring for ever, so no finite tail would be honest; hosts that
// need one get 0, as they always have.
double YsmerKestrane::getTailLengthSeconds() const
{
    return 0.0;
}

bool YsmerKestrane::acceptsMidi() const
{
    return false;
}

bool YsmerKestrane::producesMidi() const
{
    return false;
}

// Called while the host is not processing, from whichever thread switches it: no allocation, no lock.
void YsmerKestrane::reset()
{
    engine.Reset();
}

juce::AudioProcessorEditor* YsmerKestrane::createEditor()
{
    return new YsmerKestraneEditorComponent (this);
}

bool YsmerKestrane::hasEditor() const
{
    return true;
}

int YsmerKestrane::getNumPrograms()
{
    return 0;
}

int YsmerKestrane::getCurrentProgram()
{
    return 0;
}

void YsmerKestrane::setCurrentProgram (int) {}

const juce::String YsmerKestrane::getProgramName (int)
{
    return {};
}

void YsmerKestrane::changeProgramName (int, const juce::String&) {}

//==============================================================================
void YsmerKestrane::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement settings (stateTag);
    settings.setAttribute ("pluginVersion", 1);

    for (int index = 0; index < numParameters; ++index)
        settings.setAttribute (stateAttributeNames[index], (double) getParameter (index));

    settings.setAttribute ("uiWidth", uiWidth);
    settings.setAttribute ("uiHeight", uiHeight);

    destData.reset();
    copyXmlToBinary (settings, destData);
}

void YsmerKestrane::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's tests of the block: at least 9 bytes, the magic number, a positive
    // length. The text then ends at the length, the end of the data or the first zero
    // byte, whichever comes first, and is only parsed when it is safe to (see isSafeToParse).
    if (data == nullptr || sizeInBytes < 9)
        return;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlBlockMagic || length < 1)
        return;

    const auto* text = bytes + 8;
    const auto available = (size_t) juce::jmin (length, sizeInBytes - 8);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    const int textBytes = (int) (zero != nullptr ? (size_t) (zero - text) : available);

    if (textBytes == 0 || !ysmer::isSafeToParse (text, textBytes, settingsLimits))
        return;

    // Passing the framework only the bytes up to the zero spares it copying what follows,
    // which it would ignore anyway.
    const auto settings = getXmlFromBinary (data, 8 + textBytes);

    if (settings == nullptr || !settings->getTagName().equalsIgnoreCase (stateTag))
        return;

    for (int index = 0; index < numParameters; ++index)
    {
        const auto* attributeName = stateAttributeNames[index];

        if (!settings->hasAttribute (attributeName))
            continue;

        // Infinity and not-a-number are no parameter values: the parameter stays as it was.
        const double value = readStoredDouble (settings->getStringAttribute (attributeName));

        if (std::isfinite (value))
            setParameter (index, narrowToFloat (value));
    }

    if (settings->hasAttribute ("uiWidth"))
        uiWidth = readStoredInteger (settings->getStringAttribute ("uiWidth"));

    if (settings->hasAttribute ("uiHeight"))
        uiHeight = readStoredInteger (settings->getStringAttribute ("uiHeight"));

    sendChangeMessage();
}

//==============================================================================
juce::int32 YsmerKestrane::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                           const juce::AudioChannelSet&,
                                                           bool idForAudioSuite) const
{
    const bool monoIn = (mainInputLayout == juce::AudioChannelSet::mono());

    if (idForAudioSuite)
        return monoIn ? fourCharCode ("jyaa") : fourCharCode ("jyab");

    return monoIn ? fourCharCode ("jcaa") : fourCharCode ("jcab");
}

bool YsmerKestrane::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int numIns = layouts.inputBuses.isEmpty() ? 0 : layouts.inputBuses.getReference (0).size();
    const int numOuts = layouts.outputBuses.isEmpty() ? 0 : layouts.outputBuses.getReference (0).size();

    return (numIns == 1 || numIns == 2) && numOuts == 2;
}

//==============================================================================
int YsmerKestrane::getNumParameters()
{
    return numParameters;
}

const juce::String YsmerKestrane::getParameterName (int index)
{
    return isParameterIndex (index) ? juce::String (parameterNames[index]) : juce::String();
}

// The identifier a client gives the host. The VST3 client hashes the decimal index ("0" to
// "7", host IDs 48 to 55), which hosts' projects keep, so it and every other client keep the
// index. The LV2 client writes the identifiers into the plug-in's description as names, which
// may not start with a digit, so it gets the parameter names ("wetDry" ... "stereo").
juce::String YsmerKestrane::getParameterID (int index)
{
    if (wrapperType == wrapperType_LV2 && isParameterIndex (index))
        return parameterNames[index];

    return juce::String (index);
}

// Any thread, the audio thread included: one atomic load.
float YsmerKestrane::getParameter (int index)
{
    return engine.GetParameter (index);
}

const juce::String YsmerKestrane::getParameterText (int index)
{
    if (!isParameterIndex (index))
        return {};

    return textForNormalised (index, getParameter (index));
}

juce::String YsmerKestrane::textForNormalised (int index, float normalised)
{
    const float x = std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised);
    return textForValue (index, YPlug_Kestrane::ValueFromNormalised (index, x));
}

juce::String YsmerKestrane::textForValue (int index, float v)
{
    if (!isParameterIndex (index))
        return {};

    switch (index)
    {
    case 0:
        return withDecimals (v, 1) + " %";
    case 1:
        return withDecimals (v, 2) + " Hz";
    case 2:
        return withDecimals (v, 2) + " ms";
    case 3:
        return withDecimals (v, 2);
    case 4:
        return withDecimals (v, 2) + " %";
    case 5:
    case 6:
        return cutoffText (v);
    default:
        return v > 0.5f ? "stereo" : "mono";
    }
}

juce::String YsmerKestrane::getParameterLabel (int index) const
{
    return isParameterIndex (index) ? juce::String (parameterUnits[index]) : juce::String();
}

// Sync and output mode select items, so hosts draw them as lists and step their automation
// rather than gliding between items; the normalised values and texts stay those of the items.
int YsmerKestrane::getParameterNumSteps (int index)
{
    if (index == 3)
        return syncSteps;

    if (index == 7)
        return outputModeSteps;

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool YsmerKestrane::isParameterDiscrete (int index) const
{
    return index == 3 || index == 7;
}

float YsmerKestrane::getParameterDefaultValue (int index)
{
    return YPlug_Kestrane::GetParameterDefaultValue (index);
}

// May run on the audio thread (host automation) or the message thread: the engine
// hands every quantity over through atomics. Audio thread: no allocation, no lock,
// no system call (see announceChange).
void YsmerKestrane::setParameter (int index, float newValue)
{
    if (engine.SetParameter (index, newValue))
        announceChange();
}

// Any thread. Off the message thread only an atomic flag is set; the hand-over timer
// broadcasts it within a frame. The framework's own question "is this the message
// thread?" takes a lock, so the message thread's ID is kept here, refreshed by the timer
// (a host may hand the message loop to another thread while it runs).
void YsmerKestrane::announceChange() noexcept
{
    if (juce::Thread::getCurrentThreadId() == changeHandOver.messageThread.load (std::memory_order_relaxed))
        sendChangeMessage();
    else
        changeHandOver.pending.store (true, std::memory_order_release);
}

void YsmerKestrane::startChangeHandOver()
{
    changeHandOver.messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    if (changeHandOver.numClients++ == 0)
        changeHandOver.startTimerHz (60);
}

void YsmerKestrane::stopChangeHandOver()
{
    if (changeHandOver.numClients > 0 && --changeHandOver.numClients == 0)
        changeHandOver.stopTimer();
}

// Message thread.
void YsmerKestrane::ChangeHandOver::timerCallback()
{
    messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    if (pending.exchange (false, std::memory_order_acquire))
        owner.sendChangeMessage();
}

float YsmerKestrane::getParameterValueFromTextNormalized (int index, const juce::String& text) const
{
    return normalisedFromText (index, text);
}

float YsmerKestrane::normalisedFromText (int index, const juce::String& text)
{
    if (!isParameterIndex (index))
        return 0.0f;

    const auto unit =
        *parameterUnits[index] != 0 ? " " + juce::String (parameterUnits[index]) : juce::String();

    auto remaining = text.trimStart();

    if (unit.isNotEmpty() && remaining.endsWith (unit))
        remaining = remaining.dropLastCharacters (unit.length());

    while (remaining.startsWith ("+"))
        remaining = remaining.substring (1).trimStart();

    // Output mode has words, not numbers, on screen; accept both.
    if (index == 7)
    {
        if (remaining.startsWithIgnoreCase ("stereo"))
            return 1.0f;

        if (remaining.startsWithIgnoreCase ("mono"))
            return 0.0f;
    }

    const auto number = remaining.initialSectionContainingOnly ("0123456789.,-");
    auto p = number.getCharPointer();
    const float h = number.isEmpty() ? 0.0f : narrowToFloat (juce::CharacterFunctions::readDoubleValue (p));

    // Sync shows its normalised value times 23 and reads back the same way.
    if (index == 3)
        return juce::jlimit (0.0f, 23.0f, h) / 23.0f;

    if (index == 7)
        return juce::jlimit (0.0f, 1.0f, h);

    return YPlug_Kestrane::NormalisedFromValue (index, h);
}

//==============================================================================
const juce::String YsmerKestrane::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String YsmerKestrane::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

bool YsmerKestrane::isInputChannelStereoPair (int) const
{
    return true;
}

bool YsmerKestrane::isOutputChannelStereoPair (int) const
{
    return true;
}

bool YsmerKestrane::silenceInProducesSilenceOut() const
{
    return false;
}

//==============================================================================
YsmerKestrane* takeProcessorJustCreated() noexcept
{
    return std::exchange (processorJustCreated, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    processorJustCreated = new YsmerKestrane();
    return processorJustCreated;
}
