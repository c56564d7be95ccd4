#pragma once

// The CLAP parameters: the processor's eight and the bypass, as CLAP hosts see them. This is the
// one place that reads the processor's parameters for the CLAP layer, through the processor's
// index-based functions (names, values, defaults, steps and texts) and the bypass parameter as
// juce::AudioProcessor exposes it, so it reads the same whichever way the processor keeps them.

#include "YsmerKestrane2016.h"

#include <clap/clap.h>

#include <memory>

namespace ysmer::clap
{
// One number means one parameter in every format: the VST3 host IDs. The VST3 client hashes the
// decimal index text, and a one-character text hashes to its character code ('0' to '7'); the
// bypass it adds takes the number of processor parameters.
constexpr int numProcessorParameters = YPlug_Kestrane::numParameters;
constexpr uint32_t numParameters = (uint32_t) numProcessorParameters + 1;
constexpr clap_id firstParameterId = '0';
constexpr clap_id bypassId = (clap_id) numProcessorParameters;
constexpr int bypassIndex = numProcessorParameters;

class Parameters
{
public:
    explicit Parameters (YsmerKestrane& processorToRead);
    ~Parameters();

    // The parameter index (0 to 7, or bypassIndex) of a host ID; -1 for any other. Any thread.
    static int indexOf (clap_id id) noexcept;
    static clap_id idOf (int index) noexcept;

    // Main thread.
    bool info (uint32_t index, clap_param_info_t& out);
    bool value (clap_id id, double& out);
    bool text (clap_id id, double value, char* out, uint32_t capacity);
    bool fromText (clap_id id, const char* text, double& out);

    // A host's value applied to the processor. Audio thread (or main thread while inactive): no
    // allocation, no lock.
    void apply (clap_id id, double hostValue) noexcept;

    // The host's value of a normalised value of index, and back: stepped parameters count their
    // steps (0 ... steps - 1), the others run from 0 to 1 as their normalised value. Any thread.
    double hostValueOf (int index, float normalised) const noexcept;
    float normalisedOf (int index, double hostValue) const noexcept;

    // Audio thread: one atomic load.
    bool bypassed() const noexcept;

private:
    int largestStep (int index) const noexcept;

    YsmerKestrane& processor;
    // The framework's bypass parameter when the processor has one; this layer's own otherwise,
    // as the VST3 client adds one of its own.
    std::unique_ptr<juce::AudioParameterBool> ownBypass;
    juce::AudioProcessorParameter* bypass = nullptr;
    // The highest host value of each stepped parameter (0 for continuous ones), read once from
    // the processor's step counts so that the audio thread asks it nothing.
    int largestSteps[numParameters]{};
};
} // namespace ysmer::clap
