#include "TypedValue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrane
{
const char* const syncItemTexts[numSyncItems] = { "Free",  "1/64", "1/32", "1/16",  "1/8",   "1/4",
                                                  "2/4",   "4/4",  "8/4",  "1/64.", "1/32.", "1/16.",
                                                  "1/8.",  "1/4.", "2/4.", "4/4.",  "1/64T", "1/32T",
                                                  "1/16T", "1/8T", "1/4T", "2/4T",  "4/4T" };

namespace
{
// The framework's white space for the characters a command line can hold: space and \t to \r.
bool IsSpace (char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view TrimStart (std::string_view text)
{
    while (!text.empty() && IsSpace (text.front()))
        text.remove_prefix (1);
    return text;
}

std::string_view TrimEnd (std::string_view text)
{
    while (!text.empty() && IsSpace (text.back()))
        text.remove_suffix (1);
    return text;
}

bool EqualsIgnoringCase (std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal (a.begin(), a.end(), b.begin(),
                       [] (char x, char y)
                       { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
}

// Drops every leading "+" together with the white space after it, as the plug-in does.
std::string_view DropPlusSigns (std::string_view text)
{
    while (!text.empty() && text.front() == '+')
        text = TrimStart (text.substr (1));
    return text;
}

// The longest prefix that reads as a decimal number: an optional minus sign, digits, at most one
// point and more digits. Reading stops at the first character that does not fit, so a comma, a
// second point or a second minus ends the number. Empty when no digit is found.
std::string_view LeadingNumber (std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;

    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }

    return digits ? text.substr (0, i) : std::string_view();
}

// The number itself, in double precision first as the plug-in reads it, then narrowed.
float NumberValue (std::string_view number)
{
    if (number.empty())
        return 0.0f;

    // from_chars wants at least one digit after a trailing point; "5." means 5.
    if (number.back() == '.')
        number.remove_suffix (1);

    double value = 0.0;
    const auto result = std::from_chars (number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = number.front() == '-' ? -1.0e300 : 1.0e300;
    else if (result.ec != std::errc())
        return 0.0f;

    // Saturate rather than overflow: any value beyond float range is clamped to the range later.
    return (float) std::clamp (value, -3.0e38, 3.0e38);
}

std::string Format (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) value);
    return text;
}

std::string SyncItemList()
{
    std::string items;
    for (int item = 0; item < numSyncItems; ++item)
        items += (item > 0 ? ", " : "") + std::string (syncItemTexts[item]);
    return items;
}

SettingValue Refused (std::string error)
{
    SettingValue result;
    result.error = std::move (error);
    return result;
}

SettingValue ReadSyncItem (std::string_view text)
{
    for (int item = 1; item <= numSyncItems; ++item)
    {
        if (EqualsIgnoringCase (text, syncItemTexts[item - 1]))
        {
            SettingValue result;
            result.ok = true;
            // The same single-precision quotient the plug-in's own sync list sends.
            result.normalised = (float) item / 23.0f;
            return result;
        }
    }

    return Refused ("is not a sync value (one of " + SyncItemList() + ")");
}

SettingValue ReadOutputMode (std::string_view text)
{
    SettingValue result;
    result.ok = true;

    if (EqualsIgnoringCase (text, "stereo"))
        result.normalised = 1.0f;
    else if (EqualsIgnoringCase (text, "mono"))
        result.normalised = 0.0f;
    else
        return Refused ("is not an output mode (mono or stereo)");

    return result;
}
} // namespace

std::string_view DisplayUnit (int index)
{
    switch (index)
    {
    case YPlug_Kestrane::paramWetDry:
    case YPlug_Kestrane::paramFeedback:
        return " %";
    case YPlug_Kestrane::paramShift:
    case YPlug_Kestrane::paramLowCut:
    case YPlug_Kestrane::paramHighCut:
        return " Hz";
    case YPlug_Kestrane::paramDelay:
        return " ms";
    default:
        return {};
    }
}

ScaledUnitInfo ScaledUnit (int index)
{
    switch (index)
    {
    case YPlug_Kestrane::paramShift:
    case YPlug_Kestrane::paramLowCut:
    case YPlug_Kestrane::paramHighCut:
        return { "kHz", 1000.0 };
    case YPlug_Kestrane::paramDelay:
        return { "s", 1000.0 };
    default:
        return {};
    }
}

float ReadLikeThePlugin (const YMod_Parameter& record, int index, std::string_view text)
{
    const auto unit = DisplayUnit (index);

    text = TrimStart (text);

    // The unit is matched exactly, with its space: "100 Hz" loses it, "100Hz" keeps it, which
    // does not matter since reading stops at the first letter anyway.
    if (!unit.empty() && text.size() >= unit.size() && text.substr (text.size() - unit.size()) == unit)
        text.remove_suffix (unit.size());

    text = DropPlusSigns (text);

    const auto run = text.substr (0, std::min (text.size(), text.find_first_not_of ("0123456789.,-")));
    return record.NormalisedFromValue (NumberValue (LeadingNumber (run)));
}

int ParameterIndex (std::string_view name)
{
    const auto trimmed = TrimEnd (TrimStart (name));
    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        if (EqualsIgnoringCase (trimmed, parameterNames[i]))
            return i;
    return -1;
}

SettingValue ReadSetting (const YPlug_Kestrane& engine, int index, std::string_view text)
{
    if (index < 0 || index >= YPlug_Kestrane::numParameters)
        return Refused ("names no parameter");

    const auto trimmed = TrimEnd (TrimStart (text));

    if (index == YPlug_Kestrane::paramSync)
        return ReadSyncItem (trimmed);

    if (index == YPlug_Kestrane::paramStereo)
        return ReadOutputMode (trimmed);

    const auto unit = DisplayUnit (index).substr (1);
    const auto unsignedText = DropPlusSigns (trimmed);
    const auto number = LeadingNumber (unsignedText);

    if (number.empty())
        return Refused ("is not a number");

    // An exponent ("1e3", "2.5E-1") right after the digits.
    std::string_view exponent;
    if (auto after = unsignedText.substr (number.size());
        after.size() >= 2 && (after[0] == 'e' || after[0] == 'E'))
    {
        size_t end = 1;
        if (after[end] == '+' || after[end] == '-')
            ++end;
        const size_t digitsStart = end;
        while (end < after.size() && after[end] >= '0' && after[end] <= '9')
            ++end;
        if (end > digitsStart)
            exponent = after.substr (0, end);
    }

    const auto rest = TrimStart (unsignedText.substr (number.size() + exponent.size()));
    const auto scaled = ScaledUnit (index);

    double scale = 1.0;
    if (!rest.empty() && !EqualsIgnoringCase (rest, unit))
    {
        if (!scaled.name.empty() && EqualsIgnoringCase (rest, scaled.name))
            scale = scaled.factor;
        else
            return Refused ("has \"" + std::string (rest) + "\" after the number (the unit here is " +
                            std::string (unit) +
                            (scaled.name.empty() ? "" : ", or " + std::string (scaled.name)) + ")");
    }

    const auto& record = engine.parameters[index];

    // The number in the parameter's own unit, as the plug-in would read "<value> <unit>".
    double value = NumberValue (number);
    if (!exponent.empty() || scale != 1.0)
    {
        const std::string full (unsignedText.substr (0, number.size() + exponent.size()));
        value = std::strtod (full.c_str(), nullptr) * scale;
    }
    if (!std::isfinite (value))
        value = value < 0.0 ? -3.0e38 : 3.0e38;
    const float h = (float) std::clamp (value, -3.0e38, 3.0e38);

    SettingValue result;
    result.ok = true;
    result.clamped = h < record.minValue || h > record.maxValue;
    result.value = std::clamp (h, record.minValue, record.maxValue);
    // The plain forms go through the plug-in's own reading, so they mean exactly what they mean
    // when typed into its editor; scaled units and exponents are converted to that unit first.
    result.normalised = exponent.empty() && scale == 1.0 ? ReadLikeThePlugin (record, index, text)
                                                         : record.NormalisedFromValue (h);

    if ((index == YPlug_Kestrane::paramWetDry || index == YPlug_Kestrane::paramFeedback) && rest.empty() &&
        h > 0.0f && h <= 1.0f)
        result.note = "read as " + Format (h) + " % (percent, not a fraction: " + Format (h * 100.0f) +
                      " % is written " + Format (h * 100.0f) + "%)";
    return result;
}

std::string RangeText (const YPlug_Kestrane& engine, int index)
{
    if (index == YPlug_Kestrane::paramSync)
        return SyncItemList();

    if (index == YPlug_Kestrane::paramStereo)
        return "mono, stereo";

    if (index < 0 || index >= YPlug_Kestrane::numParameters)
        return {};

    const auto& record = engine.parameters[index];
    return Format (record.minValue) + " to " + Format (record.maxValue) + std::string (DisplayUnit (index));
}
} // namespace kestrane
