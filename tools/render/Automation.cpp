/*
 * Turns the TIME:VALUE text of one parameter's automation into a lane, and reads such a lane at a
 * given moment. ReadAutomation walks the comma-separated items, takes times through ReadSeconds
 * and values through ReadSetting, and returns with an error at the first item it cannot accept.
 * The points it stores never go back in time, and the binary search in NormalisedAt depends on
 * that order. A point keeps its value in the parameter's unit for interpolation and normalised for
 * moments that need none.
 */
#include "Automation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrane
{
namespace
{
// The result points into the caller's characters, so it must not outlive them; text that is all
// blanks comes back empty.
std::string_view Trim (std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix (1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix (1);
    return text;
}

// A time in seconds, with or without "s".
bool ReadSeconds (std::string_view text, double& seconds)
{
    text = Trim (text);
    // The second trim lets "1.5 s" read like "1.5s"; a lone "s" becomes empty and is refused
    // below.
    if (!text.empty() && (text.back() == 's' || text.back() == 'S'))
        text = Trim (text.substr (0, text.size() - 1));
    if (text.empty())
        return false;

    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    const std::string number (text);
    char* end = nullptr;
    seconds = std::strtod (number.c_str(), &end);
    // Stopping short of the end means trailing characters, so "1.5x" is refused, as are
    // infinities, NaN and negative times.
    return end == number.c_str() + number.size() && std::isfinite (seconds) && seconds >= 0.0;
}
} // namespace

float AutomationLane::NormalisedAt (const YMod_Parameter& record, double seconds) const
{
    if (points.empty())
        return 0.0f;

    // The first point after the moment.
    const auto next = std::upper_bound (points.begin(), points.end(), seconds,
                                        [] (double t, const AutomationPoint& p) { return t < p.seconds; });

    // Past this check a point at or before the moment exists, so next - 1 is valid.
    if (next == points.begin())
        return points.front().normalised;
    if (next == points.end())
        return points.back().normalised;

    const auto& a = *(next - 1);
    if (stepped)
        return a.normalised;

    const auto& b = *next;
    // Never a division by zero: a lies at or before the moment and b strictly after it. With
    // 0:0Hz,2:200Hz at 0.5 s the fraction is 0.25 and the value 50 Hz.
    const double fraction = (seconds - a.seconds) / (b.seconds - a.seconds);
    const float value = (float) (a.value + (b.value - a.value) * fraction);
    return record.NormalisedFromValue (value);
}

AutomationReading ReadAutomation (const YPlug_Kestrane& engine, int index, std::string_view text)
{
    AutomationReading reading;
    reading.lane.index = index;
    reading.lane.stepped = index == YPlug_Kestrane::paramSync || index == YPlug_Kestrane::paramStereo;

    while (true)
    {
        const auto comma = text.find (',');
        const auto item = Trim (text.substr (0, comma));
        const auto colon = item.find (':');

        if (colon == std::string_view::npos)
        {
            reading.error = "\"" + std::string (item) + "\" is not TIME:VALUE (e.g. 0:0Hz,2:200Hz)";
            return reading;
        }

        AutomationPoint point;
        if (!ReadSeconds (item.substr (0, colon), point.seconds))
        {
            reading.error = "\"" + std::string (item.substr (0, colon)) +
                            "\" is not a time in seconds (0 or more, e.g. 1.5)";
            return reading;
        }

        // Two points at one time are a step, as in a DAW's lane: the value jumps there from the
        // first to the second. A third at the same time could only be passed over unheard.
        const auto& points = reading.lane.points;
        if (!points.empty() && point.seconds < points.back().seconds)
        {
            reading.error = "the times must not fall from point to point (" + std::string (item) + ")";
            return reading;
        }
        // Since times never fall, comparing with the last point but one is enough to find a third
        // at the same time.
        if (points.size() >= 2 && point.seconds == points[points.size() - 2].seconds)
        {
            reading.error = "three points at one time (" + std::string (item) +
                            "); two make a step, a third would never sound";
            return reading;
        }

        const auto valueText = item.substr (colon + 1);
        const auto value = ReadSetting (engine, index, valueText);
        if (!value.ok)
        {
            reading.error = "\"" + std::string (Trim (valueText)) + "\" " + value.error;
            return reading;
        }
        if (value.clamped)
            reading.lane.notes.push_back ("\"" + std::string (Trim (valueText)) + "\" lies outside " +
                                          RangeText (engine, index) + "; the plug-in takes its limit");
        if (!value.note.empty())
            reading.lane.notes.push_back ("\"" + std::string (Trim (valueText)) + "\" " + value.note);

        point.value = value.value;
        point.normalised = value.normalised;
        reading.lane.points.push_back (point);

        // A trailing comma does not end the loop here: the empty item after it fails for want of a
        // colon.
        if (comma == std::string_view::npos)
            break;
        text = text.substr (comma + 1);
    }

    reading.ok = true;
    return reading;
}
} // namespace kestrane
