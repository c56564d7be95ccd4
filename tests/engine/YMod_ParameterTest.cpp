/*
 * Checks how engine parameters turn a normalised 0 to 1 position into a value in the parameter's
 * own unit and back. The forward table goes through SetParameter and reads the stored value. The
 * typed table calls NormalisedFromValue on a fresh engine, since the inverse needs only the
 * record's range and warp. A final sweep chains Warp and its inverse, so the two directions are
 * held to each other as well as to fixed numbers. Other tests pin the record setup, the defaults
 * and what bad indexes or warp kinds do.
 */
#include "YMod_Parameter.h"
#include "YPlug_Kestrane.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
struct WarpCase
{
    // Position in engine.parameters, the same number SetParameter and GetParameter take.
    int index;
    float normalised;
    float expectedValue;
    // Zero demands an exact match, as EXPECT_NEAR then accepts no difference at all.
    float tolerance; // absolute
};

// The value each parameter's warp makes of 0, 0.5, 1 and of its default.
const WarpCase warpCases[] = {
    { 0, 0.0f, 0.0f, 0.0f },
    { 0, 0.5f, 50.0f, 0.0f },
    { 0, 1.0f, 100.0f, 0.0f },
    { 1, 0.0f, -1000.0f, 1e-3f },
    { 1, 0.5f, 0.0f, 0.0f },
    { 1, 1.0f, 1000.0f, 1e-3f },
    { 1, 0.75f, 31.25f, 1e-4f },
    { 1, 0.25f, -31.25f, 1e-4f },
    { 1, 0.500075f, 7.6e-17f, 0.3e-17f },
    { 2, 0.0f, 0.01f, 0.0f },
    { 2, 0.5f, 100.0f, 0.01f },
    { 2, 1.0f, 1000.0f, 1e-3f },
    { 2, 0.0009900099f, 0.0100001f, 1e-8f },
    { 3, 0.0f, 0.0f, 0.0f },
    { 3, 0.5f, 11.5f, 0.0f },
    { 3, 1.0f, 23.0f, 0.0f },
    { 4, 0.0f, 0.0f, 0.0f },
    { 4, 0.5f, 50.0f, 0.0f },
    { 4, 1.0f, 100.0f, 0.0f },
    { 5, 0.0f, 20.0f, 0.0f },
    { 5, 0.5f, 1510.0f, 0.0f },
    { 5, 1.0f, 3000.0f, 0.0f },
    { 5, 0.060402684f, 200.0f, 1e-3f },
    { 6, 0.0f, 50.0f, 0.0f },
    { 6, 0.5f, 7525.0f, 0.0f },
    { 6, 1.0f, 15000.0f, 0.0f },
    { 6, 0.33110368f, 5000.0f, 1e-3f },
    { 7, 0.0f, 0.0f, 0.0f },
    { 7, 0.5f, 0.5f, 0.0f },
    { 7, 1.0f, 1.0f, 0.0f },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WarpCase.
void PrintTo (const WarpCase& c, std::ostream* os)
{
    *os << "parameter " << c.index << " at " << EngineTest::Shortest (c.normalised);
}

class ParameterWarp : public ::testing::TestWithParam<WarpCase>
{
};

TEST_P (ParameterWarp, MapsNormalisedToUnitValue)
{
    const WarpCase c = GetParam();
    YPlug_Kestrane engine;
    // A rejected index ends the case here, before parameters[] is read with it.
    ASSERT_TRUE (engine.SetParameter (c.index, c.normalised));
    EXPECT_NEAR (engine.parameters[c.index].value.load(), c.expectedValue, c.tolerance)
        << "parameter " << c.index << " at " << c.normalised;
    // The getter hands back the normalised position, not the warped value, and without rounding.
    EXPECT_EQ (engine.GetParameter (c.index), c.normalised);
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterWarp, ::testing::ValuesIn (warpCases));

// The default 0.500075 sits just off centre: 2x - 1 = 0.00015, its fifth power is about 7.6e-20,
// and times 1000 that gives 7.6e-17. The value is therefore above zero while the phase increment
// is still expected to be 0.
TEST (ParameterWarp, ShiftCentreIsExactlyZeroAndDefaultIsInaudible)
{
    YPlug_Kestrane engine;
    engine.SetParameter (1, 0.5f);
    EXPECT_EQ (engine.parameters[1].value.load(), 0.0f);
    engine.SetParameter (1, YPlug_Kestrane::GetParameterDefaultValue (1));
    EXPECT_GT (engine.parameters[1].value.load(), 0.0f);
    EXPECT_EQ (engine.phaseIncrement.load(), 0);
}

TEST (ParameterWarp, UnknownWarpKindLeavesValue)
{
    YPlug_Kestrane engine;
    YMod_Parameter& p = engine.parameters[0];
    engine.SetParameter (0, 0.25f);
    // Storing directly bypasses SetParameter, so value still holds the 25 made from 0.25. Kinds 4
    // and -1 must leave it there; the linear warp then yields 75, which shows the new position was
    // waiting all along.
    p.normalised.store (0.75f);
    p.WarpVSTParameter (4);
    EXPECT_EQ (p.value.load(), 25.0f);
    p.WarpVSTParameter (-1);
    EXPECT_EQ (p.value.load(), 25.0f);
    p.WarpVSTParameter (YMod_Parameter::warpLinear);
    EXPECT_EQ (p.value.load(), 75.0f);
}

TEST (ParameterSetup, RecordsStartUnsetWithTheirRangesAndWarps)
{
    struct Expected
    {
        float minValue, maxValue;
        int32_t warpKind;
        float warpExponent;
    };
    // One row per parameter in index order, so a new parameter needs a row here. The exponent is
    // stored as the inverse of the power applied: 0.2 means a fifth power, 0.30101824 about 3.32.
    const Expected expected[] = { { 0, 100, 0, 1 },
                                  { -1000, 1000, 2, 0.2f },
                                  { 0.01f, 1000, 1, 0.30101824f },
                                  { 1, 24, 3, 1 },
                                  { 0, 100, 0, 1 },
                                  { 20, 3000, 0, 1 },
                                  { 50, 15000, 0, 1 },
                                  { 0, 1, 0, 1 } };
    YPlug_Kestrane engine;
    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
    {
        const YMod_Parameter& p = engine.parameters[i];
        EXPECT_EQ (p.minValue, expected[i].minValue) << i;
        EXPECT_EQ (p.maxValue, expected[i].maxValue) << i;
        EXPECT_EQ (p.warpKind, expected[i].warpKind) << i;
        EXPECT_EQ (p.warpExponent, expected[i].warpExponent) << i;
        // No SetParameter has run yet, and -1 lies outside 0 to 1, so it cannot be mistaken for a
        // real position.
        EXPECT_EQ (p.normalised.load(), -1.0f) << i;
        EXPECT_EQ (engine.GetParameter (i), -1.0f) << i;
    }
}

TEST (ParameterDefaults, TableAndBadIndexes)
{
    // The linear entries follow from their ranges, for example (200 - 20) / (3000 - 20) =
    // 0.060402684 for parameter 5.
    const float expected[] = { 0.5f, 0.500075f, 0.0009900099f, 0.0f, 0.5f, 0.060402684f, 0.33110368f, 1.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (YPlug_Kestrane::GetParameterDefaultValue (i), expected[i]) << i;
    // 8 is the first index past the table. The 0 returned is also parameter 3's genuine default,
    // so it does not by itself signal an error.
    EXPECT_EQ (YPlug_Kestrane::GetParameterDefaultValue (8), 0.0f);
    EXPECT_EQ (YPlug_Kestrane::GetParameterDefaultValue (-1), 0.0f);
}

// Typed-value reading: the value in the unit back to a normalised value.
struct TypedCase
{
    int index;
    // May lie outside the range or be NaN; the expected result still stays within 0 to 1.
    float typedValue;
    float expectedNormalised;
    float tolerance;
};

// Out-of-range entries land on the nearer end, and NaN on 0. With zero tolerance a NaN result
// would fail, because no comparison with NaN holds.
const TypedCase typedCases[] = {
    { 1, 100.0f, 0.81548f, 1e-5f }, // 0.5 + 0.5 * 0.1^0.2
    { 1, -100.0f, 0.18452f, 1e-5f },
    { 1, 0.0f, 0.5f, 0.0f },
    { 1, 5000.0f, 1.0f, 0.0f },
    { 2, 100.0f, 0.5f, 1e-4f },
    { 2, 0.0f, 0.0f, 0.0f }, // clamped to 0.01 ms
    { 0, 150.0f, 1.0f, 0.0f },
    { 0, -5.0f, 0.0f, 0.0f },
    { 0, 0.0f, 0.0f, 0.0f },
    { 4, 50.0f, 0.5f, 0.0f },
    { 5, 1.0f, 0.0f, 0.0f }, // "1,5" reads 1, below the range
    { 5, 200.0f, 0.060402684f, 1e-7f },
    { 6, 5000.0f, 0.33110368f, 1e-7f },
    { 3, 11.5f, 0.5f, 0.0f }, // steps count from 0, as they are shown
    { 0, NAN, 0.0f, 0.0f },
};

void PrintTo (const TypedCase& c, std::ostream* os)
{
    *os << "parameter " << c.index << " typed " << c.typedValue;
}

class TypedValue : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P (TypedValue, ReadsBackThroughTheInverseWarp)
{
    const TypedCase c = GetParam();
    YPlug_Kestrane engine;
    EXPECT_NEAR (engine.parameters[c.index].NormalisedFromValue (c.typedValue), c.expectedNormalised,
                 c.tolerance)
        << "parameter " << c.index << " typed " << c.typedValue;
}

INSTANTIATE_TEST_SUITE_P (Examples, TypedValue, ::testing::ValuesIn (typedCases));

// The inverse really inverts: for every parameter the value of x reads back as x.
TEST (TypedValue, InvertsEveryWarpAcrossTheRange)
{
    YPlug_Kestrane engine;
    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
    {
        const YMod_Parameter& p = engine.parameters[i];
        for (int step = 0; step <= 100; ++step)
        {
            // The 101 points include both ends and 0.5, the centre where the bipolar warp changes
            // sign.
            const float x = static_cast<float> (step) / 100.0f;
            const float v = YMod_Parameter::Warp (p.warpKind, x, p.minValue, p.maxValue, p.warpExponent);
            // The power and bipolar warps are steep at their ends (x^3.3, x^5): compare in value
            // space there, where the slope does not magnify rounding.
            const float back = p.NormalisedFromValue (v);
            const float again =
                YMod_Parameter::Warp (p.warpKind, back, p.minValue, p.maxValue, p.warpExponent);
            // The allowance scales with the range: 0.004 for the 2000 wide parameter 1, 2e-6 for
            // parameter 7.
            EXPECT_NEAR (again, v, 2e-6f * (p.maxValue - p.minValue)) << "parameter " << i << " x " << x;
            // These two kinds have a constant slope, so the position itself can be compared too.
            if (p.warpKind == YMod_Parameter::warpLinear || p.warpKind == YMod_Parameter::warpStepped)
            {
                EXPECT_NEAR (back, x, 1e-6f) << "parameter " << i << " x " << x;
            }
        }
    }
}
} // namespace
