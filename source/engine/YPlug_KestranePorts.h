#pragma once

#include <cstdint>
#include <string>

// The LV2 control ports of the eight parameters: what each port is called, the unit and range
// of its value, and the mapping between a port's value and the parameter's normalised value.
// Plain C++, so the plug-in's LV2 layer, the description it writes at build time, the tests
// and any build-time generator (presets) all use the one mapping.
//
// A port carries the parameter in its own unit, as the processor shows it (wetDry 0 to 100 %,
// shift -1000 to 1000 Hz, delay 0.01 to 1000 ms, feedback %, cut-offs Hz); sync carries its
// item number (0 free time, n the note value n of the list, 1/64 ... 4/4T) and the output mode
// 0 (mono) or 1 (stereo).
namespace YPlug_KestranePorts
{
inline constexpr int numPorts = 8;

// The module's ports: four audio ports (0 to 3), the atom input and output (4, 5), the eight
// parameters in index order (6 to 13), then latency (14) and free-wheeling (15). The parameters
// come first among the control ports, so that hosts that set control ports by position (their
// order of the ports' indexes, outputs included) set the parameters in their documented order.
// There is no bypass ("enabled") port: hosts that set every port they are not told about to 0, or
// every switch to off, would leave the plug-in bypassed; hosts bypass it by themselves.
inline constexpr uint32_t firstPortIndex = 6;
inline constexpr uint32_t latencyPortIndex = firstPortIndex + numPorts;
inline constexpr uint32_t freeWheelingPortIndex = latencyPortIndex + 1;

inline constexpr int numSyncItems = 23;

// The sync list's item texts as the editor shows them, item n for port value n.
inline constexpr const char* syncItemTexts[numSyncItems] = {
    "Free",  "1/64",  "1/32",  "1/16",  "1/8",   "1/4",   "2/4",  "4/4",  "8/4",  "1/64.", "1/32.", "1/16.",
    "1/8.",  "1/4.",  "2/4.",  "4/4.",  "1/64T", "1/32T", "1/16T", "1/8T", "1/4T", "2/4T", "4/4T"
};

inline constexpr const char* outputModeTexts[2] = { "mono", "stereo" };

struct PortInfo
{
    // The port's symbol and name are the parameter's name (YPlug_Kestrane::parameterNames), as
    // in every other format.
    const char* unit;   // an LV2 unit (units:pc, units:hz, units:ms), or null
    float minimum, maximum;
    bool integer;     // sync and output mode: items, listed as scale points
    bool logarithmic; // a hint for hosts' sliders (delay; LV2 has no curve like the editor's)
};

inline constexpr PortInfo ports[numPorts] = {
    // unit, minimum, maximum, integer, logarithmic
    { "pc", 0.0f, 100.0f, false, false },
    { "hz", -1000.0f, 1000.0f, false, false },
    { "ms", 0.01f, 1000.0f, false, true },
    { nullptr, 0.0f, 22.0f, true, false },
    { "pc", 0.0f, 100.0f, false, false },
    { "hz", 20.0f, 3000.0f, false, false },
    { "hz", 50.0f, 15000.0f, false, false },
    { nullptr, 0.0f, 1.0f, true, false },
};

// The port value that stands for a normalised value: the processor's own warp (so the value
// its texts show; 0 within a billionth of the range of 0), the sync item it selects, 1 for
// stereo. Any thread: no allocation, no lock.
float PortValueFromNormalised (int index, float normalised);

// The normalised value a port value stands for: clamped to the port's range, mapped back by the
// parameter's warp; sync item n gives the editor's value for it ((n + 1) / 23, 0 for free time),
// the output mode 1 above 0.5, else 0. A NaN gives the parameter's default. Any thread.
float NormalisedFromPortValue (int index, float portValue);

// A port value as a Turtle number for the description and the presets: the shortest decimal
// that reads back as exactly this float, always with a point or an exponent ("220.0", "166.67",
// "1e-05"), so that readers take it as a float and never as an integer. Not for the audio thread.
std::string TurtleNumber (float value);

// Whether two port values of a parameter are one setting: equal within the rounding of a
// round trip through the warp. Any thread.
bool PortValuesAgree (int index, float a, float b);
} // namespace YPlug_KestranePorts
