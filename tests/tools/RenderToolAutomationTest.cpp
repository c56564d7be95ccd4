// Automation as the render tool hands it to the plug-in: steps where two points share a time, and
// the grid of 32 samples seen from the host's side (the blocks it hands on). Through the real
// tool as a child process, on generated files.
#include "ToolTestSupport.h"

#include "support/ToneAnalysis.h"

using namespace kestrane::test;

namespace
{
constexpr double rate = 48000.0;

// The number after `before` in the tool's output ("... 812 blocks to the plug-in").
int numberBefore (const juce::String& output, const juce::String& before)
{
    return output.upToFirstOccurrenceOf (before, false, false).fromLastOccurrenceOf (" ", false, false).getIntValue();
}
} // namespace

// Two points at one time are a step, as in a DAW's lane: the shift holds at 0 Hz up to the
// step and is 200 Hz right after it, with no glide between.
TEST (RenderToolAutomation, TwoPointsAtOneTimeAreAStep)
{
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 1.0, rate, 1000.0, 0.5f), rate);
    const auto run = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--tail", "0", "--set",
                                "wetDry=100%", "--set", "feedback=0%", "--set", "delay=0.01ms", "--automate",
                                "shift=0:0Hz,0.5:0Hz,0.5:200Hz" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readAudio (folder.file ("out.wav"));
    const auto before = channelSection (out, 0, 0.40, 0.49);
    const auto after = channelSection (out, 0, 0.51, 0.60);
    EXPECT_GT (ToneAnalysis::LevelDb (before, 1000.0, rate) - ToneAnalysis::LevelDb (before, 1200.0, rate), 30.0);
    EXPECT_GT (ToneAnalysis::LevelDb (after, 1200.0, rate) - ToneAnalysis::LevelDb (after, 1000.0, rate), 30.0);
    EXPECT_GT (ToneAnalysis::LevelDb (after, 1200.0, rate) - ToneAnalysis::LevelDb (after, 1100.0, rate), 30.0);
}

// While a lane moves, the host hands the plug-in a new block at every grid point counted from
// the file's start, whatever --block asks: 0.1 s of ramp is 150 points, so at least 150 blocks,
// however long the blocks asked for; with the same lane held still the blocks are as asked (the
// 0.2 s file and the block after it that hears whether echoes go on).
TEST (RenderToolAutomation, MovingLaneCutsBlocksOnTheGridWhateverTheBlockSize)
{
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 0.2, rate, 1000.0, 0.5f), rate);

    for (const int blockSize : { 100, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto moving = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--tail", "0",
                                       "--verbose", "--block", juce::String (blockSize), "--set", "feedback=0%", "--automate",
                                       "shift=0:0Hz,0.1:100Hz" });
        ASSERT_EQ (moving.exitCode, 0) << moving.output;
        EXPECT_GE (numberBefore (moving.output, " blocks to the plug-in"), 150) << moving.output;

        const auto still = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--tail", "0",
                                      "--verbose", "--block", juce::String (blockSize), "--set", "feedback=0%", "--automate",
                                      "shift=0:100Hz,0.1:100Hz" });
        ASSERT_EQ (still.exitCode, 0) << still.output;
        EXPECT_LE (numberBefore (still.output, " blocks to the plug-in"), (int) (0.2 * rate) / blockSize + 2)
            << still.output;
    }
}
