#pragma once

// Spectrogram pictures of a render: the input and the two outputs side by side, on a
// logarithmic frequency axis from 20 Hz to 20 kHz with a dB colour scale. Drawn into an image
// with the framework's software renderer, so no display is needed.

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kestrane
{
// Where everything sits in the picture. Fixed, so that a test can find a frequency or a moment
// in a written file.
struct SpectrogramLayout
{
    static constexpr int numPanels = 3;
    static constexpr int panelWidth = 430;
    static constexpr int panelHeight = 320;
    static constexpr int leftMargin = 64;
    static constexpr int topMargin = 64;
    static constexpr int panelGap = 40;
    static constexpr int bottomMargin = 52;
    static constexpr int colourBarGap = 28;
    static constexpr int colourBarWidth = 16;
    static constexpr int rightMargin = 64;

    static constexpr double lowestHz = 20.0;
    static constexpr double highestHz = 20000.0;
    static constexpr float floorDb = -120.0f; // levels at or below show as black
    static constexpr float ceilingDb = 0.0f;  // a full-scale sine

    static int width();
    static int height();
    static juce::Rectangle<int> panel (int index);
    static juce::Rectangle<int> colourBar();

    // The picture row (absolute y) whose band holds the frequency, and the centre frequency of
    // a row. Rows run from highestHz at the panels' top to lowestHz at their bottom.
    static int yForFrequency (double hz);
    static double frequencyForY (int y);

    // The picture column (absolute x) in a panel for a moment of a render of the given length.
    static int xForTime (int panelIndex, double seconds, double totalSeconds);

    // The time axis of a render of the given length: ticks at least about 70 pixels apart, in
    // milliseconds for short renders (a tick step below 0.1 s), in seconds otherwise.
    struct TimeAxis
    {
        double stepSeconds = 1.0;
        bool milliseconds = false;
        juce::StringArray labels; // one per tick, from 0 on
        juce::String caption;     // "time (s)" or "time (ms)"
    };
    static TimeAxis timeAxis (double totalSeconds);
};

// The colour scale: black through purple and orange to pale yellow. Brightness rises with the
// level, so a picture can be read (and probed) by brightness alone.
juce::Colour colourForLevel (float levelDb);

// Short-time spectra of one signal, reduced to the picture's rows as the samples arrive, so a
// long render never has to be kept in memory: beyond a few thousand columns, neighbouring
// columns are merged (keeping the louder), which a panel cannot show apart anyway.
class SpectrumHistory
{
public:
    explicit SpectrumHistory (double sampleRateHz);

    void push (const float* samples, int numSamples);

    // Analyses what is still buffered; call once after the last push.
    void finish();

    int numColumns() const { return (int) columns.size() / SpectrogramLayout::panelHeight; }
    double secondsPerColumn() const;
    double durationSeconds() const { return (double) samplesPushed / sampleRateHz; }

    // Level of a row (0 = top of the panel) in a column, in dB relative to a full-scale sine;
    // NaN for rows above the signal's Nyquist frequency.
    float levelDb (int column, int row) const;

private:
    void analyseFrame();
    void addColumn (const float* rowLevels);

    double sampleRateHz;
    int fftOrder;
    int fftSize;
    int hopSize;
    juce::dsp::FFT fft;
    std::vector<float> window;
    std::vector<float> fifo;      // the last fftSize samples, oldest first
    int fifoFill;                 // valid samples in fifo
    std::vector<float> workspace; // 2 * fftSize, as the transform needs

    // Per row: the bins whose maximum it shows, or, where a row is narrower than a bin, the
    // two bins it interpolates between.
    struct RowSource
    {
        int firstBin = 0, lastBin = -1;
        float interpolation = 0.0f;
        bool aboveNyquist = false;
    };
    std::vector<RowSource> rowSources;

    std::vector<float> columns; // panelHeight levels per column
    std::vector<float> pending; // louder-of merge of the frames of the column being built
    int pendingFrames = 0;
    int framesPerColumn = 1;
    juce::int64 samplesPushed = 0;
};

struct SpectrogramPanel
{
    juce::String title;
    const SpectrumHistory* history = nullptr;
};

// Draws the three panels over a common time axis of totalSeconds, with a caption line on top.
juce::Image drawSpectrogram (const SpectrogramPanel (&panels)[SpectrogramLayout::numPanels],
                             double totalSeconds, const juce::String& caption);
} // namespace kestrane
