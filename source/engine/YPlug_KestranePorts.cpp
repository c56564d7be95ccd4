#include "YPlug_KestranePorts.h"

#include "YPlug_Kestrane.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace YPlug_KestranePorts
{
namespace
{
bool isPortIndex (int index)
{
    return index >= 0 && index < numPorts;
}
} // namespace

float PortValueFromNormalised (int index, float normalised)
{
    if (!isPortIndex (index))
        return 0.0f;

    switch (index)
    {
    case YPlug_Kestrane::paramSync:
        return (float) std::max (0, YPlug_Kestrane::SyncIndexFromNormalised (normalised));

    case YPlug_Kestrane::paramStereo:
        return normalised > 0.5f ? 1.0f : 0.0f;

    default:
    {
        // Within a billionth of the range of zero is zero: the default shift, 7.6e-17 Hz, is
        // no shift, and hosts show it as 0.
        const float value = YPlug_Kestrane::ValueFromNormalised (index, std::clamp (normalised, 0.0f, 1.0f));
        const float range = ports[index].maximum - ports[index].minimum;
        return std::fabs (value) < 1e-9f * range ? 0.0f : value;
    }
    }
}

float NormalisedFromPortValue (int index, float portValue)
{
    if (!isPortIndex (index))
        return 0.0f;

    if (std::isnan (portValue))
        return YPlug_Kestrane::GetParameterDefaultValue (index);

    const auto& port = ports[index];
    const float v = std::clamp (portValue, port.minimum, port.maximum);

    switch (index)
    {
    case YPlug_Kestrane::paramSync:
    {
        // Item n is the editor's list item n + 1, whose value is (n + 1) / 23 in single
        // precision; free time is 0, the default.
        const int item = (int) std::lround (v);
        return item == 0 ? 0.0f : (float) (item + 1) / 23.0f;
    }

    case YPlug_Kestrane::paramStereo:
        return v > 0.5f ? 1.0f : 0.0f;

    default:
        return YPlug_Kestrane::NormalisedFromValue (index, v);
    }
}

std::string TurtleNumber (float value)
{
    if (!std::isfinite (value))
        return "0.0";

    // The shortest form that reads back exactly, whatever the locale.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    std::string number (text, end);

    if (number.find_first_of (".e") == std::string::npos)
        number += ".0";

    return number;
}

bool PortValuesAgree (int index, float a, float b)
{
    if (!isPortIndex (index))
        return a == b;

    if (ports[index].integer)
        return std::lround (a) == std::lround (b);

    // A few units in the last place of either value, or a billionth of the range near zero
    // (the default shift is 7.6e-17 Hz, its port value 0).
    const float range = ports[index].maximum - ports[index].minimum;
    return std::fabs (a - b) <= 1e-5f * std::max (std::fabs (a), std::fabs (b)) + 1e-9f * range;
}
} // namespace YPlug_KestranePorts
