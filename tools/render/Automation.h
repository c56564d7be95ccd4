#pragma once

// Parameter moves over time, as a DAW's automation lane: "shift=0:0Hz,2:200Hz,3:-50Hz" is a
// list of TIME:VALUE points, times in seconds, values in the units --set takes; two points at one
// time are a step from the first value to the second (three are refused). Numeric
// parameters move linearly (in their own unit) between points, sync and stereo step; before the
// first point the lane holds the first value, after the last point the last one. Free of the
// framework, like the typed values it is built on.

#include "TypedValue.h"

#include <string>
#include <vector>

namespace kestrane
{
struct AutomationPoint
{
    double seconds = 0.0;
    float value = 0.0f;      // numeric parameters: in the parameter's unit
    float normalised = 0.0f; // what the point sends
};

struct AutomationLane
{
    int index = -1;
    bool stepped = false; // sync and stereo: no values between their steps
    std::vector<AutomationPoint> points;
    std::vector<std::string> notes; // how ambiguous point values were read

    // The normalised value at a moment. Any thread: no allocation.
    float NormalisedAt (const YMod_Parameter& record, double seconds) const;
};

struct AutomationReading
{
    bool ok = false;
    AutomationLane lane;
    std::string error; // when not ok: one line without the argument itself
};

// Reads the points part ("0:0Hz,2:200Hz") of an automation for parameter `index`.
AutomationReading ReadAutomation (const YPlug_Kestrane& engine, int index, std::string_view points);
} // namespace kestrane
