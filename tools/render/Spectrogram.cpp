/*
 * Turns a stream of samples into levels per time column and picture row, then draws such histories
 * as labelled panels side by side. push gathers samples into overlapping windows, analyseFrame
 * transforms each full window and reduces its bins to one level per row, and addColumn stores
 * finished columns, merging pairs when the store is full. drawSpectrogram reads them back through
 * levelDb and colours them with colourForLevel. Analysis and picture share the geometry and
 * frequency scale of SpectrogramLayout, so a row number means the same in both. Call finish after
 * the last push and before drawing, or the tail is missing.
 */
#include "Spectrogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrane
{
namespace
{
constexpr double frequencyRatio = SpectrogramLayout::highestHz / SpectrogramLayout::lowestHz;

// Beyond this many columns the history halves its resolution: still ten columns per pixel.
constexpr int maxColumns = 4096;

// About 85 ms of signal per transform: fine enough in frequency to tell 900, 1000 and 1100 Hz
// apart, short enough for single notes to show as notes.
int fftOrderFor (double sampleRateHz)
{
    // At 48000 Hz this is about 4080, so the loop stops at order 12, a window of 4096 samples; at
    // 96000 Hz it reaches 13. The order stays within 8 to 15, so at extreme rates the window no
    // longer lasts 85 ms.
    const int wanted = std::max (1, (int) (sampleRateHz * 0.085));
    int order = 8;
    while ((1 << order) < wanted && order < 15)
        ++order;
    return order;
}

const juce::Colour backgroundColour (0xff121218);
// Lighter than the palette's darkest stop, so a stretch past the end of a recording does not look
// like silence.
const juce::Colour noDataColour (0xff26262e);
const juce::Colour frameColour (0xff5a5a6a);
const juce::Colour textColour (0xffd8d8e0);
const juce::Colour dimTextColour (0xff9a9aa8);

// Magma-like stops; the interpolated table rises in brightness from end to end.
struct Stop
{
    float position;
    juce::uint32 argb;
};
const Stop paletteStops[] = { { 0.0f, 0xff000004 },  { 0.13f, 0xff1c1044 }, { 0.25f, 0xff4f127b },
                              { 0.38f, 0xff812581 }, { 0.5f, 0xffb5367a },  { 0.63f, 0xffe55064 },
                              { 0.75f, 0xfffb8761 }, { 0.88f, 0xfffec287 }, { 1.0f, 0xfffcfdbf } };

// Interpolating once into 256 entries makes colouring a pixel a plain table lookup.
struct Palette
{
    juce::Colour entries[256];

    Palette()
    {
        for (int i = 0; i < 256; ++i)
        {
            const float t = (float) i / 255.0f;
            // Finds the stop at or below t. The bound s + 2 keeps s + 1 a valid stop even for the
            // last entry. Entry 128 has t = 0.502, just past the stop at 0.5, so it lies about 1.5
            // percent of the way to the stop at 0.63.
            size_t s = 0;
            while (s + 2 < std::size (paletteStops) && t > paletteStops[s + 1].position)
                ++s;
            const auto& a = paletteStops[s];
            const auto& b = paletteStops[s + 1];
            entries[i] = juce::Colour (a.argb).interpolatedWith (
                juce::Colour (b.argb), (t - a.position) / (b.position - a.position));
        }
    }
};

const Palette& palette()
{
    // Built on the first call and shared by later ones; the language guarantees a single
    // initialisation even when threads race to it.
    static const Palette instance;
    return instance;
}

juce::String frequencyLabel (double hz)
{
    return hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String ((int) hz);
}

// A tick spacing that leaves at least about 70 pixels between time labels.
double timeStep (double totalSeconds)
{
    // Must stay in ascending order, because the loop returns the first step that is wide enough. A
    // total of zero needs a minimum of zero and gets the first entry.
    const double steps[] = { 0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.025, 0.05,
                             0.1,    0.2,    0.25,   0.5,   1,     2,     5,    10,   15,    30,
                             60,     120,    300,    600,   1200,  1800,  3600 };
    const double minimumStep = totalSeconds * 70.0 / SpectrogramLayout::panelWidth;
    for (const double step : steps)
        if (step >= minimumStep)
            return step;
    // Recordings too long for any listed step fall back to one hour, and their labels may then
    // stand closer than 70 pixels.
    return steps[std::size (steps) - 1];
}
} // namespace

//==============================================================================
SpectrogramLayout::TimeAxis SpectrogramLayout::timeAxis (double totalSeconds)
{
    TimeAxis axis;
    axis.stepSeconds = timeStep (totalSeconds);
    // A step of 0.05 s is labelled as 50 ms, while 0.1 s stays in seconds.
    axis.milliseconds = axis.stepSeconds < 0.1;
    axis.caption = axis.milliseconds ? "time (ms)" : "time (s)";

    // As many decimals as the step has (0.25 s: two), so that no two labels read the same.
    const double unit = axis.milliseconds ? 1000.0 : 1.0;
    // Multiplies by ten until the step is a whole number, within a tolerance because decimal
    // fractions are not exact in binary. A step of 0.0005 s is 0.5 ms: one multiplication gives 5,
    // so one decimal.
    int decimals = 0;
    for (double scaled = axis.stepSeconds * unit; decimals < 3 && std::abs (scaled - std::round (scaled)) > 1.0e-6;
         scaled *= 10.0)
        ++decimals;

    for (int k = 0;; ++k)
    {
        // Multiplying rather than adding up the step keeps rounding errors from growing along the
        // axis.
        const double t = k * axis.stepSeconds;
        // The slack keeps a label that falls exactly on the end: 3 * 0.1 comes out slightly above
        // 0.3 in binary.
        if (t > totalSeconds + 1.0e-9)
            break;
        // Label k stands for time k * stepSeconds, and drawSpectrogram places it by that index, so
        // no label may be skipped here. Zero is written without decimals.
        axis.labels.add (decimals > 0 && k > 0 ? juce::String (t * unit, decimals)
                                               : juce::String (juce::roundToInt (t * unit)));
    }
    return axis;
}

int SpectrogramLayout::width()
{
    return leftMargin + numPanels * panelWidth + (numPanels - 1) * panelGap + colourBarGap + colourBarWidth +
           rightMargin;
}

int SpectrogramLayout::height()
{
    return topMargin + panelHeight + bottomMargin;
}

juce::Rectangle<int> SpectrogramLayout::panel (int index)
{
    return { leftMargin + index * (panelWidth + panelGap), topMargin, panelWidth, panelHeight };
}

juce::Rectangle<int> SpectrogramLayout::colourBar()
{
    // Placed from the last panel's right edge, which must add up to the same sum as width() for
    // the right margin to come out as intended.
    return { panel (numPanels - 1).getRight() + colourBarGap, topMargin, colourBarWidth, panelHeight };
}

int SpectrogramLayout::yForFrequency (double hz)
{
    // The scale is logarithmic: lowestHz gives 0, highestHz gives 1 and their geometric mean 0.5.
    // The lower bound on hz keeps the logarithm finite for zero or negative input.
    const double position = std::log (std::max (hz, 1.0e-9) / lowestHz) / std::log (frequencyRatio);
    const int row = (int) std::floor ((1.0 - position) * panelHeight);
    // lowestHz itself computes to row panelHeight, one past the bottom, so the clamp puts it in
    // the last row. Frequencies outside the range land on the nearest edge.
    return topMargin + std::clamp (row, 0, panelHeight - 1);
}

double SpectrogramLayout::frequencyForY (int y)
{
    // Gives the frequency at the middle of the row, hence the 0.5. Passing it to yForFrequency
    // leads back to the same row, since the half row keeps it clear of the edges.
    const int row = std::clamp (y - topMargin, 0, panelHeight - 1);
    return lowestHz * std::pow (frequencyRatio, (panelHeight - row - 0.5) / panelHeight);
}

int SpectrogramLayout::xForTime (int panelIndex, double seconds, double totalSeconds)
{
    // An empty recording maps to the left edge instead of dividing by zero; a time equal to the
    // total is clamped to the last pixel column.
    const double position = totalSeconds > 0.0 ? seconds / totalSeconds : 0.0;
    return panel (panelIndex).getX() +
           std::clamp ((int) std::floor (position * panelWidth), 0, panelWidth - 1);
}

juce::Colour colourForLevel (float levelDb)
{
    // floorDb maps to entry 0 and ceilingDb to entry 255; finite levels modestly beyond them take
    // the end colours.
    const float t =
        (levelDb - SpectrogramLayout::floorDb) / (SpectrogramLayout::ceilingDb - SpectrogramLayout::floorDb);
    return palette().entries[std::clamp ((int) std::lround (t * 255.0f), 0, 255)];
}

//==============================================================================
SpectrumHistory::SpectrumHistory (double rateHz)
    : sampleRateHz (rateHz)
    , fftOrder (fftOrderFor (rateHz))
    , fftSize (1 << fftOrder)
    , hopSize (fftSize / 4)
    , fft (fftOrder)
    , window ((size_t) fftSize)
    , fifo ((size_t) fftSize, 0.0f)
    // Half a window of silence first, so that frame i is centred on sample i * hopSize.
    , fifoFill (fftSize / 2)
    , workspace ((size_t) (2 * fftSize))
    , rowSources ((size_t) SpectrogramLayout::panelHeight)
    , pending ((size_t) SpectrogramLayout::panelHeight)
{
    // The window is left unnormalised because analyseFrame's full-scale value of fftSize / 4
    // counts on the plain Hann gain of one half. Normalising it would shift every measured level.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (
        window.data(), (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);

    const double binHz = sampleRateHz / fftSize;
    const int lastUsableBin = fftSize / 2;

    for (int row = 0; row < SpectrogramLayout::panelHeight; ++row)
    {
        // Row 0 is the top of the picture and the highest band. The band edges use the same scale
        // as frequencyForY, whose result is the geometric centre of the band.
        const int fromBottom = SpectrogramLayout::panelHeight - 1 - row;
        const double lowHz = SpectrogramLayout::lowestHz *
                             std::pow (frequencyRatio, (double) fromBottom / SpectrogramLayout::panelHeight);
        const double highHz =
            SpectrogramLayout::lowestHz *
            std::pow (frequencyRatio, (double) (fromBottom + 1) / SpectrogramLayout::panelHeight);
        auto& source = rowSources[(size_t) row];

        if (lowHz >= sampleRateHz / 2.0)
        {
            source.aboveNyquist = true;
            continue;
        }

        // A bin belongs to the row when it lies at or above lowHz and below highHz, so
        // neighbouring rows never share one. With bins 11.72 Hz apart, a row from 1000 to 1030 Hz
        // takes bins 86 and 87, and the next row starts at 88.
        source.firstBin = (int) std::ceil (lowHz / binHz);
        source.lastBin = std::min (lastUsableBin, (int) std::ceil (highHz / binHz) - 1);

        if (source.firstBin > source.lastBin)
        {
            // Narrower than a bin (the low rows): read between the two bins around its centre.
            const double position = std::sqrt (lowHz * highHz) / binHz;
            // Stopping one short of the last bin keeps firstBin + 1 readable. A row from 100 to
            // 102 Hz with bins 11.72 Hz apart has its centre at position 8.62: bin 8,
            // interpolation 0.62.
            source.firstBin = std::min (lastUsableBin - 1, (int) std::floor (position));
            // A lastBin below firstBin is what tells analyseFrame to interpolate rather than
            // search for a peak.
            source.lastBin = -1;
            source.interpolation = (float) (position - source.firstBin);
        }
    }
}

// Accepts blocks of any size, and a null pointer stands for that many samples of silence. The
// frames do not depend on how the input is cut into blocks, as leftovers wait in the fifo.
void SpectrumHistory::push (const float* samples, int numSamples)
{
    samplesPushed += numSamples;

    while (numSamples > 0)
    {
        // The fifo is never full at this point, so count is at least one and the loop always
        // advances.
        const int count = std::min (numSamples, fftSize - fifoFill);

        if (samples != nullptr)
        {
            std::copy (samples, samples + count, fifo.begin() + fifoFill);
            samples += count;
        }
        else
        {
            std::fill (fifo.begin() + fifoFill, fifo.begin() + fifoFill + count, 0.0f);
        }

        fifoFill += count;
        numSamples -= count;

        if (fifoFill == fftSize)
        {
            analyseFrame();
            // Keeps the newest three quarters for the next frame. With a window of 4096 the first
            // frame is ready after 2048 samples, and later ones follow every 1024.
            std::copy (fifo.begin() + hopSize, fifo.end(), fifo.begin());
            fifoFill -= hopSize;
        }
    }
}

void SpectrumHistory::finish()
{
    // Half a window of silence after the end, so the last frames are centred on the last samples.
    const auto pushed = samplesPushed;
    // push counts its padding as input, so the count is saved before and restored after. Calling
    // finish twice would add more silence to the analysis.
    push (nullptr, fftSize / 2);
    samplesPushed = pushed;

    // Stores a column that has gathered fewer frames than framesPerColumn, which would otherwise
    // be lost.
    if (pendingFrames > 0)
    {
        addColumn (pending.data());
        pendingFrames = 0;
    }
}

double SpectrumHistory::secondsPerColumn() const
{
    // At 48000 Hz with a hop of 1024 this starts at 21.3 ms and doubles each time addColumn halves
    // the history, so read it after the last push.
    return (double) framesPerColumn * hopSize / sampleRateHz;
}

float SpectrumHistory::levelDb (int column, int row) const
{
    // Columns lie one after another, each with panelHeight levels from top to bottom. The indices
    // are not checked.
    return columns[(size_t) column * SpectrogramLayout::panelHeight + (size_t) row];
}

void SpectrumHistory::analyseFrame()
{
    for (int i = 0; i < fftSize; ++i)
        workspace[(size_t) i] = fifo[(size_t) i] * window[(size_t) i];
    std::fill (workspace.begin() + fftSize, workspace.end(), 0.0f);

    // Works in place, which is why the workspace holds twice the window. The flag limits the
    // result to the non-negative frequencies, bins 0 to fftSize / 2, the range the constructor
    // keeps the rows within.
    fft.performFrequencyOnlyForwardTransform (workspace.data(), true);

    // A Hann-windowed sine of amplitude a peaks at a * fftSize / 4: that is 0 dB.
    const float fullScale = (float) fftSize / 4.0f;
    const float* magnitude = workspace.data();

    for (size_t row = 0; row < rowSources.size(); ++row)
    {
        const auto& source = rowSources[row];
        float level;

        if (source.aboveNyquist)
        {
            level = std::numeric_limits<float>::quiet_NaN();
        }
        else
        {
            float peak = 0.0f;
            // Taking the loudest bin rather than the mean keeps a single tone at its full level in
            // the high rows, which span many bins.
            if (source.lastBin >= source.firstBin)
                peak = *std::max_element (magnitude + source.firstBin, magnitude + source.lastBin + 1);
            else
                peak = magnitude[source.firstBin] +
                       source.interpolation * (magnitude[source.firstBin + 1] - magnitude[source.firstBin]);

            // The small constant avoids the logarithm of zero and puts digital silence at -240 dB.
            // With a window of 4096, a sine of amplitude 0.5 centred on a bin peaks near 512
            // against 1024, about -6 dB.
            level = 20.0f * std::log10 (peak / fullScale + 1.0e-12f);
        }

        // Columns keep the louder of the frames they merge; NaN (no data) stays NaN.
        if (pendingFrames == 0 || std::isnan (level))
            pending[row] = level;
        else
            pending[row] = std::max (pending[row], level);
    }

    if (++pendingFrames == framesPerColumn)
    {
        addColumn (pending.data());
        pendingFrames = 0;
    }
}

void SpectrumHistory::addColumn (const float* rowLevels)
{
    const size_t rows = (size_t) SpectrogramLayout::panelHeight;

    // Makes room before appending, so the history never exceeds maxColumns however long the input
    // is. At 48000 Hz the first merge comes after about 87 seconds.
    if (numColumns() == maxColumns)
    {
        // Merging in place is sound because the target never lies ahead of its sources: columns 6
        // and 7 go into 3, which has already been read. Pairing needs maxColumns to be even.
        for (size_t column = 0; column < (size_t) maxColumns / 2; ++column)
            for (size_t row = 0; row < rows; ++row)
                columns[column * rows + row] =
                    std::max (columns[2 * column * rows + row], columns[(2 * column + 1) * rows + row]);

        columns.resize ((size_t) maxColumns / 2 * rows);
        framesPerColumn *= 2;
    }

    columns.insert (columns.end(), rowLevels, rowLevels + rows);
}

//==============================================================================
juce::Image drawSpectrogram (const SpectrogramPanel (&panels)[SpectrogramLayout::numPanels],
                             double totalSeconds, const juce::String& caption)
{
    using Layout = SpectrogramLayout;
    juce::Image image (juce::Image::RGB, Layout::width(), Layout::height(), true);

    {
        // This context is gone before the pixels are opened below, and the pixel access ends
        // before the next context starts, so the three drawing stages do not overlap.
        juce::Graphics g (image);
        g.fillAll (backgroundColour);
    }

    // The panels' pixels, one picture column at a time: each shows the loudest analysis column
    // in its stretch of time.
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int p = 0; p < Layout::numPanels; ++p)
        {
            const auto area = Layout::panel (p);
            const auto* history = panels[p].history;
            // A panel without a history gets a harmless divisor here and no available columns, so
            // it is filled with noDataColour.
            const double secondsPerColumn = history != nullptr ? history->secondsPerColumn() : 1.0;
            const int available = history != nullptr ? history->numColumns() : 0;
            const double duration = history != nullptr ? history->durationSeconds() : 0.0;

            for (int x = 0; x < area.getWidth(); ++x)
            {
                const double t0 = totalSeconds * x / area.getWidth();
                const double t1 = totalSeconds * (x + 1) / area.getWidth();
                // The half shifts the rounding so that a column is taken as centred on its time,
                // not starting there. With columns of 0.02 s, a pixel from 0.10 to 0.16 s reads
                // columns 5 to 8; in short recordings several pixels read the same column.
                const int first = (int) std::floor (t0 / secondsPerColumn + 0.5);
                const int last = std::max (first, (int) std::ceil (t1 / secondsPerColumn + 0.5) - 1);
                // All panels share totalSeconds, so a shorter recording ends early and leaves the
                // rest of its panel in noDataColour.
                const bool hasData = t0 < duration && first < available;

                for (int row = 0; row < area.getHeight(); ++row)
                {
                    juce::Colour colour = noDataColour;

                    if (hasData)
                    {
                        float level = -std::numeric_limits<float>::infinity();
                        for (int c = first; c <= std::min (last, available - 1); ++c)
                            level = std::max (level, history->levelDb (c, row));

                        if (!std::isnan (level))
                            colour = colourForLevel (level);
                    }

                    pixels.setPixelColour (area.getX() + x, area.getY() + row, colour);
                }
            }
        }

        const auto bar = Layout::colourBar();
        for (int row = 0; row < bar.getHeight(); ++row)
        {
            // Dividing by the height less one puts ceilingDb exactly on the top row and floorDb on
            // the bottom one; the scale's ticks further down use the same mapping.
            const float level = Layout::ceilingDb - (Layout::ceilingDb - Layout::floorDb) * (float) row /
                                                        (float) (bar.getHeight() - 1);
            for (int x = 0; x < bar.getWidth(); ++x)
                pixels.setPixelColour (bar.getX() + x, bar.getY() + row, colourForLevel (level));
        }
    }

    juce::Graphics g (image);
    const juce::Font labelFont (13.0f);
    const juce::Font titleFont (15.0f, juce::Font::bold);

    g.setColour (textColour);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (caption, Layout::leftMargin, 8, Layout::width() - Layout::leftMargin - Layout::rightMargin,
                20, juce::Justification::centredLeft, true);

    const double frequencies[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    const auto axis = Layout::timeAxis (totalSeconds);

    for (int p = 0; p < Layout::numPanels; ++p)
    {
        const auto area = Layout::panel (p);

        g.setColour (frameColour);
        g.drawRect (area.expanded (1), 1);

        g.setColour (textColour);
        g.setFont (titleFont);
        g.drawText (panels[p].title, area.getX(), area.getY() - 24, area.getWidth(), 20,
                    juce::Justification::centred, true);

        // Frequency ticks on both edges of every panel, outside the picture itself.
        g.setColour (frameColour);
        for (const double hz : frequencies)
        {
            const int y = Layout::yForFrequency (hz);
            g.drawHorizontalLine (y, (float) area.getX() - 6.0f, (float) area.getX() - 1.0f);
            g.drawHorizontalLine (y, (float) area.getRight() + 1.0f, (float) area.getRight() + 6.0f);
        }

        // Time ticks and labels under every panel.
        g.setFont (labelFont);
        for (int k = 0; k < axis.labels.size(); ++k)
        {
            const double t = k * axis.stepSeconds;
            // The divisor is kept above zero for an empty recording. A label at the very end gives
            // the panel's right edge, and the tick below is held there.
            const int x =
                area.getX() + (int) std::lround (t / std::max (totalSeconds, 1.0e-9) * area.getWidth());
            g.setColour (frameColour);
            g.drawVerticalLine (std::min (x, area.getRight()), (float) area.getBottom() + 1.0f,
                                (float) area.getBottom() + 6.0f);
            g.setColour (dimTextColour);
            // The box is 60 pixels wide, less than the 70 that timeStep aims for, so neighbouring
            // labels do not overlap while it finds a wide enough step.
            g.drawText (axis.labels[k], x - 30, area.getBottom() + 7, 60, 16, juce::Justification::centred,
                        false);
        }
    }

    // Frequency labels left of the first panel.
    const auto firstPanel = Layout::panel (0);
    g.setColour (dimTextColour);
    g.setFont (labelFont);
    for (const double hz : frequencies)
        g.drawText (frequencyLabel (hz), 0, Layout::yForFrequency (hz) - 8, firstPanel.getX() - 9, 16,
                    juce::Justification::centredRight, false);
    g.drawText ("Hz", 0, firstPanel.getY() - 24, firstPanel.getX() - 9, 20, juce::Justification::centredRight,
                false);

    const auto middle = Layout::panel (Layout::numPanels / 2);
    g.drawText (axis.caption, middle.getX(), middle.getBottom() + 26, middle.getWidth(), 18,
                juce::Justification::centred, false);

    // The colour scale.
    const auto bar = Layout::colourBar();
    g.setColour (frameColour);
    g.drawRect (bar.expanded (1), 1);
    g.setColour (dimTextColour);
    g.drawText ("dBFS", bar.getX() - 20, bar.getY() - 24, bar.getWidth() + 40, 20,
                juce::Justification::centred, false);
    // Counts down from the ceiling, so floorDb gets a label only if the range is a multiple of 20.
    for (float level = Layout::ceilingDb; level >= Layout::floorDb; level -= 20.0f)
    {
        const int y =
            bar.getY() + (int) std::lround ((Layout::ceilingDb - level) /
                                            (Layout::ceilingDb - Layout::floorDb) * (bar.getHeight() - 1));
        g.setColour (frameColour);
        g.drawHorizontalLine (y, (float) bar.getRight() + 1.0f, (float) bar.getRight() + 5.0f);
        g.setColour (dimTextColour);
        g.drawText (juce::String ((int) level), bar.getRight() + 7, y - 8, 40, 16,
                    juce::Justification::centredLeft, false);
    }

    return image;
}
} // namespace kestrane
