#pragma once

// What a host must read of each parameter's texts, whichever way it asks: the texts of five
// values, and typed texts with the normalised values they stand for.
#include "YPlug_Kestrane.h"

namespace ysmer::test
{
constexpr int numQuarterValues = 5;
constexpr float quarterValues[numQuarterValues] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

// Each parameter's texts at 0, 0.25, 0.5, 0.75 and 1.
constexpr const char* quarterTexts[YPlug_Kestrane::numParameters][numQuarterValues] = {
    { "0.0 %", "25.0 %", "50.0 %", "75.0 %", "100.0 %" },
    { "-1000.00 Hz", "-31.25 Hz", "0.00 Hz", "31.25 Hz", "1000.00 Hz" },
    { "0.01 ms", "10.01 ms", "100.00 ms", "384.55 ms", "1000.00 ms" },
    { "0.00", "5.75", "11.50", "17.25", "23.00" },
    { "0.00 %", "25.00 %", "50.00 %", "75.00 %", "100.00 %" },
    { "20 Hz", "760 Hz", "1510 Hz", "2260 Hz", "3000 Hz" },
    { "50 Hz", "3790 Hz", "7520 Hz", "11260 Hz", "15000 Hz" },
    { "mono", "mono", "mono", "stereo", "stereo" },
};

struct TypedText
{
    int index;
    const char* text;
    float normalised;
};

// With and without units, out of range (clamped), unreadable. The framework alone would read a
// bare number as a normalised value, "25 %" as 25.
constexpr TypedText typedTexts[] = {
    { 0, "25 %", 0.25f },
    { 0, "25", 0.25f },
    { 0, "150 %", 1.0f },
    { 0, "-5", 0.0f },
    { 1, "100 Hz", 0.8154822f },
    { 1, "+100", 0.8154822f },
    { 1, "-40", 0.2373472f },
    { 1, "-100 Hz", 0.1845178f },
    { 1, "5000 Hz", 1.0f },
    { 1, "abc", 0.5f },
    { 2, "100 ms", 0.5f },
    { 2, "250 ms", 0.6588174f },
    { 2, "250", 0.6588174f },
    { 2, "0 ms", 0.0f },
    { 2, "99999", 1.0f },
    { 3, "5.75", 0.25f },
    { 3, "23", 1.0f },
    { 3, "30", 1.0f },
    { 4, "75 %", 0.75f },
    { 4, "75", 0.75f },
    { 5, "200 Hz", 0.060402684f },
    { 5, "200", 0.060402684f },
    { 5, "1,5", 0.0f },
    { 6, "5000 Hz", 0.33110368f },
    { 6, "99000", 1.0f },
    { 7, "mono", 0.0f },
    { 7, "stereo", 1.0f },
    { 7, "1", 1.0f },
};

constexpr float typedTextTolerance = 2e-4f;
} // namespace ysmer::test
