// The CLAP parameters read from the processor (see YsmerKestraneClapParameters.h).

#include "YsmerKestraneClapParameters.h"

#include <cmath>
#include <cstring>

namespace ysmer::clap
{
namespace
{
// Writes at most capacity bytes, the closing zero included, so a longer text is cut; the cut is
// counted in bytes, not characters.
void copyText (const juce::String& text, char* out, uint32_t capacity) noexcept
{
    // Without this, capacity - 1 would wrap to a huge length and the zero would land outside the
    // buffer.
    if (capacity == 0)
        return;

    const auto length = juce::jmin ((size_t) capacity - 1, text.getNumBytesAsUTF8());
    std::memcpy (out, text.toRawUTF8(), length);
    out[length] = 0;
}
} // namespace

Parameters::Parameters (YsmerKestrane& processorToRead)
    : processor (processorToRead)
{
    bypass = processor.getBypassParameter();

    if (bypass == nullptr)
    {
        ownBypass = std::make_unique<juce::AudioParameterBool> ("byps", "Bypass", false);
        bypass = ownBypass.get();
    }

    // A stepped parameter's host values start at 0, so three steps give a largest value of 2. The
    // floor of 1 keeps a stepped parameter from being stored as 0, which means continuous.
    for (int index = 0; index < numProcessorParameters; ++index)
        largestSteps[index] = processor.isParameterDiscrete (index)
                                  ? juce::jmax (1, processor.getParameterNumSteps (index) - 1)
                                  : 0;

    largestSteps[bypassIndex] = 1;
}

Parameters::~Parameters() = default;

// Maps bypassId (8) to index 8 and the characters '0' to '7' (48 to 55) to indices 0 to 7.
int Parameters::indexOf (clap_id id) noexcept
{
    if (id == bypassId)
        return bypassIndex;

    // Signed 64-bit arithmetic lets an ID below '0' come out negative and be refused instead of
    // wrapping round.
    const auto index = (int64_t) id - (int64_t) firstParameterId;
    return index >= 0 && index < numProcessorParameters ? (int) index : -1;
}

clap_id Parameters::idOf (int index) noexcept
{
    return index == bypassIndex ? bypassId : firstParameterId + (clap_id) index;
}

int Parameters::largestStep (int index) const noexcept
{
    return index >= 0 && index <= bypassIndex ? largestSteps[index] : 0;
}

double Parameters::hostValueOf (int index, float normalised) const noexcept
{
    // With a largest step of 4, a normalised 0.5 becomes 2.0; nothing is rounded here.
    const int steps = largestStep (index);
    return steps > 0 ? (double) normalised * steps : (double) normalised;
}

float Parameters::normalisedOf (int index, double hostValue) const noexcept
{
    const int steps = largestStep (index);
    const double normalised = steps > 0 ? hostValue / steps : hostValue;
    // The inverse of hostValueOf: 3 of a largest step of 4 gives 0.75. Values outside the range
    // are clamped, and NaN or infinity becomes 0 so that neither reaches the processor.
    return std::isfinite (normalised) ? (float) juce::jlimit (0.0, 1.0, normalised) : 0.0f;
}

bool Parameters::info (uint32_t index, clap_param_info_t& out)
{
    // This index is a position in the list, not an ID: the processor's parameters come first, the
    // bypass last.
    if (index >= numParameters)
        return false;

    const int i = (int) index;
    std::memset (&out, 0, sizeof (out));
    out.id = idOf (i);
    out.flags = CLAP_PARAM_IS_AUTOMATABLE;
    // No cookie is needed because apply finds the parameter from its ID alone.
    out.cookie = nullptr;

    if (i == bypassIndex)
    {
        out.flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;
        copyText (bypass->getName (CLAP_NAME_SIZE), out.name, sizeof (out.name));
        out.default_value = bypass->getDefaultValue() >= 0.5f ? 1.0 : 0.0;
    }
    else
    {
        if (largestStep (i) > 0)
            out.flags |= CLAP_PARAM_IS_STEPPED;

        copyText (processor.getParameterName (i), out.name, sizeof (out.name));
        out.default_value = hostValueOf (i, processor.getParameterDefaultValue (i));
    }

    out.min_value = 0.0;
    // A continuous parameter has a largest step of 0, so jmax gives it the range 0 to 1.
    out.max_value = juce::jmax (1, largestStep (i));
    return true;
}

bool Parameters::value (clap_id id, double& out)
{
    const int index = indexOf (id);

    if (index < 0)
        return false;

    out =
        index == bypassIndex ? (bypassed() ? 1.0 : 0.0) : hostValueOf (index, processor.getParameter (index));
    return true;
}

bool Parameters::text (clap_id id, double hostValue, char* out, uint32_t capacity)
{
    const int index = indexOf (id);

    if (index < 0 || out == nullptr)
        return false;

    const float normalised = normalisedOf (index, hostValue);
    copyText (index == bypassIndex ? bypass->getText (normalised, (int) capacity)
                                   : YsmerKestrane::textForNormalised (index, normalised),
              out, capacity);
    return true;
}

bool Parameters::fromText (clap_id id, const char* typed, double& out)
{
    const int index = indexOf (id);

    if (index < 0 || typed == nullptr)
        return false;

    const auto text = juce::String::fromUTF8 (typed);
    const float normalised = index == bypassIndex ? bypass->getValueForText (text)
                                                  : YsmerKestrane::normalisedFromText (index, text);
    // Only converts: the typed value goes back to the host in its own units and the processor is
    // left as it was.
    out = hostValueOf (index, normalised);
    return true;
}

void Parameters::apply (clap_id id, double hostValue) noexcept
{
    // An unknown ID gives -1, matches neither branch and is ignored. The bypass is snapped to
    // exactly 0 or 1 at the same 0.5 threshold that bypassed() uses.
    const int index = indexOf (id);

    if (index == bypassIndex)
        bypass->setValue (normalisedOf (index, hostValue) >= 0.5f ? 1.0f : 0.0f);
    else if (index >= 0)
        processor.setParameter (index, normalisedOf (index, hostValue));
}

bool Parameters::bypassed() const noexcept
{
    return bypass->getValue() >= 0.5f;
}
} // namespace ysmer::clap
