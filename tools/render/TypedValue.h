#pragma once

// Reading parameter settings the way a user writes them ("shift=100Hz", "delay=250ms",
// "sync=1/8.", "stereo=mono"). Free of the framework so that a test can hold it against the
// plug-in's own typed-value reading, which a VST3 host cannot reach.

#include "YPlug_Kestrane.h"

#include <string>
#include <string_view>

namespace kestrane
{
// The parameters' names as the plug-in gives them to its host ("wetDry" ... "stereo"), by index.
inline constexpr const auto& parameterNames = YPlug_Kestrane::parameterNames;

// The index of the parameter a user names, in any letter case; -1 for none.
int ParameterIndex (std::string_view name);

// The unit the plug-in shows after a value, with its leading space (" Hz"); empty for sync and
// stereo, whose values are words.
std::string_view DisplayUnit (int index);

// The sync list: item k (counted from 1) is syncItemTexts[k - 1] and selects the normalised
// value k / 23, which the plug-in maps to note value k - 1 ("Free" is item 1).
constexpr int numSyncItems = 23;
extern const char* const syncItemTexts[numSyncItems];

// The plug-in's own reading of a typed value for the numeric parameters (wetDry, shift, delay,
// feedback, lowCut, highCut): leading white space and the unit are dropped, then any "+", the
// leading run of "0123456789.,-" is read as a number (none reads as 0), clamped to the record's
// range and mapped back through its warp. Never fails, like the plug-in.
float ReadLikeThePlugin (const YMod_Parameter& record, int index, std::string_view text);

// The larger unit a user may type instead ("kHz" for 1000 Hz, "s" for 1000 ms); none for the
// percentages and the word-valued parameters.
struct ScaledUnitInfo
{
    std::string_view name;
    double factor = 1.0;
};
ScaledUnitInfo ScaledUnit (int index);

struct SettingValue
{
    bool ok = false;
    float normalised = 0.0f;
    float value = 0.0f;   // numeric parameters: the value in the parameter's unit, within its range
    std::string error;    // when not ok: what is wrong with the text, for a one-line message
    bool clamped = false; // the number lay outside the range and was brought into it
    std::string note;     // how an ambiguous text was read ("feedback=0.6" is 0.6 %), else empty
};

// A setting as a user gives it. Numeric parameters take a number with an optional unit ("100",
// "100Hz", "100 hz", "+100 Hz") read exactly as the plug-in reads it, or in the larger unit
// ("2kHz", "0.5 s") or with an exponent ("1e3"), converted to the parameter's unit; text that holds no number
// or has anything but the unit after it is refused rather than read as 0. Sync takes its list
// item text ("Free", "1/64" ... "4/4T"), stereo "mono" or "stereo", both in any letter case.
SettingValue ReadSetting (const YPlug_Kestrane& engine, int index, std::string_view text);

// The range in the parameter's unit, for listings: "-1000 to 1000 Hz", "Free, 1/64, ... 4/4T".
std::string RangeText (const YPlug_Kestrane& engine, int index);
} // namespace kestrane
