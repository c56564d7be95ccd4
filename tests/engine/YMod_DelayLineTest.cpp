/*
 * Pins down the ring buffer behind the delay. Each sample is written at the current position,
 * optionally read back at a fractional distance, and then Advance moves on. The position runs
 * downwards, so older samples lie at higher indices and the mask wraps both movements, which is
 * why sizes must be powers of two.
 */
#include "YMod_DelayLine.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
TEST (DelayLine, StartsSilentWith32768Samples)
{
    YMod_DelayLine line;
    EXPECT_EQ (line.size, 32768);
    EXPECT_EQ (line.mask, 32767);
    EXPECT_EQ (line.writeIndex, 0);
    for (int64_t i = 0; i < line.size; ++i)
        ASSERT_EQ (line.buffer[i], 0.0f);
}

TEST (DelayLine, SetSizeReallocatesSilentOnlyOnChange)
{
    YMod_DelayLine line;
    line.SetSize (524288);
    EXPECT_EQ (line.size, 524288);
    EXPECT_EQ (line.mask, 524287);
    EXPECT_EQ (line.writeIndex, 0);

    // Leaves a mark in slot 0 and a moved position, so that a needless reallocation would show in
    // the contents as well as in the pointer.
    line.Write (1.0f);
    line.Advance();
    const float* memory = line.buffer;
    line.SetSize (524288); // unchanged: keeps memory, contents and position
    EXPECT_EQ (line.buffer, memory);
    EXPECT_EQ (line.writeIndex, 524287);
    EXPECT_EQ (line.Read (1.0f), 1.0f);

    line.SetSize (1000); // not a power of two: refused
    EXPECT_EQ (line.size, 524288);

    line.SetSize (1024);
    EXPECT_EQ (line.size, 1024);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.Read (1.0f), 0.0f);
}

struct ReadCase
{
    float delaySamples;
    float expected;
};

void PrintTo (const ReadCase& c, std::ostream* os)
{
    *os << "delay " << c.delaySamples;
}

class DelayLineRead : public ::testing::TestWithParam<ReadCase>
{
};

// Write 1, 2, 3 on consecutive samples; the write of the current sample comes before the read.
TEST_P (DelayLineRead, InterpolatesBehindTheLastWrite)
{
    YMod_DelayLine line;
    line.SetSize (524288);
    line.Write (1.0f);
    line.Advance();
    line.Write (2.0f);
    line.Advance();
    // No Advance follows, so delay 0 is the 3 just written. Fractions blend neighbours: 0.25 gives
    // 0.75 * 3 + 0.25 * 2 = 2.75, and 3.0 reaches a slot still silent.
    line.Write (3.0f);
    EXPECT_EQ (line.Read (GetParam().delaySamples), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Examples, DelayLineRead,
                          ::testing::Values (ReadCase{ 0.0f, 3.0f }, ReadCase{ 1.0f, 2.0f },
                                             ReadCase{ 1.5f, 1.5f }, ReadCase{ 2.0f, 1.0f },
                                             ReadCase{ 0.25f, 2.75f }, ReadCase{ 3.0f, 0.0f }));

TEST (DelayLine, WritePositionRunsBackwardsAndWraps)
{
    YMod_DelayLine line;
    line.SetSize (524288);
    line.Write (7.0f); // slot 0
    line.Advance();
    EXPECT_EQ (line.writeIndex, 524287);
    EXPECT_EQ (line.Read (1.0f), 7.0f);
    EXPECT_EQ (line.buffer[0], 7.0f);
}

TEST (DelayLine, ClearSilencesButKeepsPosition)
{
    YMod_DelayLine line;
    line.SetSize (524288);
    for (int i = 0; i < 1000; ++i)
    {
        line.Write (1.0f + static_cast<float> (i));
        line.Advance();
    }
    const int64_t position = line.writeIndex;
    line.Clear();
    EXPECT_EQ (line.writeIndex, position);
    // Reads past the 1000 samples written, in half steps so that interpolated positions are
    // covered too.
    for (float d = 0.0f; d < 1200.0f; d += 0.5f)
        ASSERT_EQ (line.Read (d), 0.0f);
}

TEST (DelayLine, LongestSyncedDelayStaysInsideMemory)
{
    YMod_DelayLine line;
    line.SetSize (524288);
    // Mark the samples written 384001 and 384000 steps before the current one.
    for (int i = 0; i <= 384001; ++i)
    {
        const float x = i == 0 ? 4.0f : (i == 1 ? 2.0f : 0.0f);
        line.Write (x);
        // The last pass stays on its slot, so the sample from pass i lies 384001 - i behind: the 4
        // at 384001 and the 2 at 384000. Halfway between them the read gives 3.
        if (i < 384001)
            line.Advance();
    }
    EXPECT_EQ (line.Read (384000.0f), 2.0f);
    EXPECT_EQ (line.Read (384001.0f), 4.0f);
    EXPECT_EQ (line.Read (384000.5f), 3.0f);
}
} // namespace
