// The spectrogram pictures: their size, where the energy of a shifted tone shows up in a
// written picture (probed by pixel brightness, not compared with a stored image), and the
// bounded history behind long renders.
#include "ToolTestSupport.h"

#include "Spectrogram.h"

#include <juce_graphics/juce_graphics.h>

using namespace kestrane;
using namespace kestrane::test;

namespace
{
float brightnessAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPerceivedBrightness();
}
} // namespace

TEST (Spectrogram, ShowsEachSignalInItsOwnBand)
{
    const double rate = 48000.0;
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 2.0, rate, 1000.0, 0.5f), rate);

    const auto run = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--tail", "0",
                                "--spectrogram", folder.path ("picture.png"), "--set", "shift=100Hz", "--set",
                                "wetDry=100%", "--set", "feedback=0%" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (folder.file ("picture.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), SpectrogramLayout::width());
    EXPECT_EQ (image.getHeight(), SpectrogramLayout::height());

    // Input at 1000 Hz, upper sideband on the left at 1100 Hz, lower on the right at 900 Hz.
    const struct
    {
        int panel;
        double expectedHz;
    } panels[] = { { 0, 1000.0 }, { 1, 1100.0 }, { 2, 900.0 } };
    const double frequencies[] = { 900.0, 1000.0, 1100.0 };

    for (const auto& p : panels)
    {
        SCOPED_TRACE (p.panel);
        const auto area = SpectrogramLayout::panel (p.panel);

        for (const double seconds : { 0.5, 1.0, 1.5 })
        {
            const int x = SpectrogramLayout::xForTime (p.panel, seconds, 2.0);

            int brightest = area.getY();
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (brightnessAt (image, x, y) > brightnessAt (image, x, brightest))
                    brightest = y;

            EXPECT_NEAR (SpectrogramLayout::frequencyForY (brightest) / p.expectedHz, 1.0, 0.03)
                << seconds << " s";

            // The band itself is bright (a tone within 12 dB of its -6 dBFS), the neighbouring
            // tones' bands are dark.
            const float inBand = brightnessAt (image, x, SpectrogramLayout::yForFrequency (p.expectedHz));
            EXPECT_GE (inBand, colourForLevel (-18.0f).getPerceivedBrightness());
            for (const double other : frequencies)
            {
                if (other != p.expectedHz)
                {
                    EXPECT_LT (brightnessAt (image, x, SpectrogramLayout::yForFrequency (other)),
                               colourForLevel (-50.0f).getPerceivedBrightness())
                        << other << " Hz";
                }
            }
        }
    }
}

TEST (Spectrogram, ColourScaleGrowsBrighterWithLevel)
{
    float previous = -1.0f;
    for (float level = SpectrogramLayout::floorDb - 10.0f; level <= SpectrogramLayout::ceilingDb + 10.0f;
         level += 0.5f)
    {
        const float brightness = colourForLevel (level).getPerceivedBrightness();
        EXPECT_GE (brightness, previous) << level << " dB";
        previous = brightness;
    }
    EXPECT_LT (colourForLevel (SpectrogramLayout::floorDb).getPerceivedBrightness(), 0.05f);
    EXPECT_GT (colourForLevel (SpectrogramLayout::ceilingDb).getPerceivedBrightness(), 0.9f);
}

// Minutes of a full-scale 1 kHz tone: the history stays within its column limit by merging,
// still covers the whole time, and keeps the tone at 0 dB in its row; rows above the Nyquist
// frequency hold no data.
TEST (Spectrogram, LongSignalsKeepABoundedHistoryWithTheirLevels)
{
    const double rate = 8000.0;
    const int seconds = 160; // 5000 analysis frames at 8 kHz: beyond the column limit
    SpectrumHistory history (rate);

    std::vector<float> block ((size_t) rate);
    for (int second = 0; second < seconds; ++second)
    {
        // 1 kHz at 8 kHz repeats every 8 samples, so every block starts in phase.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate);
        history.push (block.data(), (int) block.size());
    }
    history.finish();

    EXPECT_LE (history.numColumns(), 4096);
    EXPECT_GT (history.numColumns(), SpectrogramLayout::panelWidth);
    EXPECT_DOUBLE_EQ (history.durationSeconds(), seconds);
    EXPECT_NEAR (history.numColumns() * history.secondsPerColumn(), seconds,
                 2.0 * history.secondsPerColumn());

    const int toneRow = SpectrogramLayout::yForFrequency (1000.0) - SpectrogramLayout::topMargin;
    const int quietRow = SpectrogramLayout::yForFrequency (2500.0) - SpectrogramLayout::topMargin;
    const int aboveNyquistRow = SpectrogramLayout::yForFrequency (6000.0) - SpectrogramLayout::topMargin;

    for (const int column : { 5, history.numColumns() / 2, history.numColumns() - 5 })
    {
        SCOPED_TRACE (column);
        EXPECT_NEAR (history.levelDb (column, toneRow), 0.0f, 0.5f);
        EXPECT_LT (history.levelDb (column, quietRow), -60.0f);
        EXPECT_TRUE (std::isnan (history.levelDb (column, aboveNyquistRow)));
    }
}

// The time axis has several ticks with labels that read apart at every length, from a 10 ms
// file (in milliseconds) to an hour; where the step is below a tenth of a second, the axis
// counts milliseconds and says so.
TEST (Spectrogram, TimeAxisHasSeveralDistinctLabelsAtEveryLength)
{
    const struct
    {
        double seconds;
        const char* caption;
        const char* secondLabel;
    } lengths[] = { { 0.002, "time (ms)", "0.5" }, { 0.01, "time (ms)", "2" },  { 0.05, "time (ms)", "10" },
                    { 0.3, "time (ms)", "50" },    { 1.0, "time (s)", "0.2" },  { 1.3, "time (s)", "0.25" },
                    { 12.0, "time (s)", "2" },     { 3600.0, "time (s)", "600" } };

    for (const auto& length : lengths)
    {
        SCOPED_TRACE (length.seconds);
        const auto axis = SpectrogramLayout::timeAxis (length.seconds);
        EXPECT_EQ (axis.caption, length.caption);
        ASSERT_GE (axis.labels.size(), 4);
        EXPECT_LE (axis.labels.size(), SpectrogramLayout::panelWidth / 70 + 1);
        EXPECT_EQ (axis.labels[0], "0");
        EXPECT_EQ (axis.labels[1], length.secondLabel);

        juce::StringArray distinct (axis.labels);
        distinct.removeDuplicates (false);
        EXPECT_EQ (distinct.size(), axis.labels.size()) << axis.labels.joinIntoString (" ");
    }
}
