// The typeface built into the plug-in: a zlib stream of the framework's serialised typeface, and a
// glyph in it for every character of every text the editor can show.
#include "EmbeddedTypeface.h"
#include "YsmerKestrane2016.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>

namespace
{
struct StoredGlyph
{
    float advance = 0.0f;
    juce::Path outline;
};

// The stream as the framework writes it, read field by field: name, bold and italic flags, ascent,
// default character, the glyphs (character, advance, outline), then the kerning pairs. Reading it
// here rather than asking a juce::CustomTypeface shows which glyphs are really stored: the framework
// quietly draws a missing one from a fallback system typeface.
struct StoredTypeface
{
    juce::String name;
    bool bold = true, italic = true;
    float ascent = 0.0f;
    std::map<juce::juce_wchar, StoredGlyph> glyphs;
    int numKerningPairs = -1;
    bool endsAfterKerning = false;
};

juce::MemoryInputStream embeddedStream()
{
    const auto embedded = ysmer::embeddedTypeface();
    return juce::MemoryInputStream (embedded.data, embedded.numBytes, false);
}

juce::MemoryBlock inflatedTypeface()
{
    auto compressed = embeddedStream();
    juce::GZIPDecompressorInputStream unzip (compressed);
    juce::MemoryOutputStream inflated;
    inflated.writeFromInputStream (unzip, -1);
    return inflated.getMemoryBlock();
}

juce::juce_wchar readCharacter (juce::InputStream& in)
{
    return (juce::juce_wchar) (juce::uint16) in.readShort(); // printable ASCII: one 16-bit unit each
}

StoredTypeface readStoredTypeface (const juce::MemoryBlock& inflated)
{
    juce::MemoryInputStream in (inflated, false);
    StoredTypeface typeface;
    typeface.name = in.readString();
    typeface.bold = in.readBool();
    typeface.italic = in.readBool();
    typeface.ascent = in.readFloat();
    readCharacter (in); // the default character

    for (int i = in.readInt(); --i >= 0 && !in.isExhausted();)
    {
        const auto character = readCharacter (in);
        StoredGlyph glyph;
        glyph.advance = in.readFloat();
        glyph.outline.loadPathFromStream (in);
        typeface.glyphs[character] = glyph;
    }

    typeface.numKerningPairs = in.readInt();

    for (int i = 0; i < typeface.numKerningPairs; ++i)
    {
        readCharacter (in);
        readCharacter (in);
        in.readFloat();
    }

    typeface.endsAfterKerning = in.getNumBytesRemaining() == 0;
    return typeface;
}

// Every text of the editor that is not a parameter's value text.
const char* const editorTexts[] = {
    // captions
    "Mix", "Shift", "Delay", "Feedback", "Low Cut", "High Cut", "Delay Sync:", "Output Mode:",
    // tooltips and the resize hint shown in the hint area
    "Mix: controls the wet/dry balance", "Delay: sets the delay of the frequency shifted signal",
    "Delay Sync: sets the delay to a multiple of the current tempo",
    "Feedback: controls level of feedback around the shifted delayed signal",
    "Shift: sets the amount of frequency shifting in Hertz",
    "Low Cut: cuts the low frequencies in the delayed shifted signal",
    "High Cut: cuts the high frequencies in the delayed shifted signal",
    "Output Mode: controls whether output is mono or stereo",
    "Click and drag on corner to resize plugin window",
    // sync list
    "Free", "1/64", "1/32", "1/16", "1/8", "1/4", "2/4", "4/4", "8/4", "1/64.", "1/32.", "1/16.", "1/8.",
    "1/4.", "2/4.", "4/4.", "1/64T", "1/32T", "1/16T", "1/8T", "1/4T", "2/4T", "4/4T",
    // output mode button
    "Stereo", "Mono", "stereo", "mono",
    // version line, web address, logotype
    "Version 1.2.8 x64", "Version 1.2.8 ARM", "https://ysmer-dsp.example", "YsmerKestrane",
    // value box placeholders
    "50%", "0.00 Hz", "1 ms"
};

// The value texts of all eight parameters across their ranges, from the processor itself.
juce::StringArray valueTexts()
{
    YsmerKestrane processor;
    juce::StringArray texts;
    constexpr int steps = 2000;

    for (int index = 0; index < processor.getNumParameters(); ++index)
    {
        for (int step = 0; step <= steps; ++step)
        {
            processor.setParameter (index, (float) step / (float) steps);
            texts.addIfNotAlreadyThere (processor.getParameterText (index));
        }
    }

    return texts;
}

TEST (EmbeddedTypeface, IsACompressedTypefaceStreamTheFrameworkReadsBack)
{
    const auto embedded = ysmer::embeddedTypeface();
    ASSERT_NE (embedded.data, nullptr);
    ASSERT_GT (embedded.numBytes, 2u);
    EXPECT_EQ (embedded.data[0], 0x78);
    EXPECT_EQ (embedded.data[1], 0x9c);

    const auto stored = readStoredTypeface (inflatedTypeface());
    EXPECT_EQ (stored.name, "League Spartan SemiBold");
    EXPECT_FALSE (stored.bold);
    EXPECT_FALSE (stored.italic);
    EXPECT_GT (stored.ascent, 0.5f);
    EXPECT_LT (stored.ascent, 1.0f);
    EXPECT_EQ (stored.glyphs.size(), 95u); // printable ASCII
    EXPECT_GT (stored.numKerningPairs, 0);
    EXPECT_TRUE (stored.endsAfterKerning);

    // The plug-in's way in: read in place, and every stored glyph comes back as stored.
    auto in = embeddedStream();
    juce::CustomTypeface typeface (in);
    EXPECT_EQ (typeface.getName(), stored.name);
    EXPECT_EQ (typeface.getAscent(), stored.ascent);

    for (const auto& [character, glyph] : stored.glyphs)
    {
        SCOPED_TRACE (juce::String::charToString (character).toStdString());
        juce::Path outline;
        EXPECT_TRUE (typeface.getOutlineForGlyph ((int) character, outline));
        EXPECT_EQ (outline.getBounds(), glyph.outline.getBounds());
        EXPECT_EQ (typeface.getStringWidth (juce::String::charToString (character)), glyph.advance);
    }
}

TEST (EmbeddedTypeface, HasAGlyphForEveryCharacterOfEveryEditorText)
{
    juce::StringArray texts (editorTexts, (int) std::size (editorTexts));
    const auto values = valueTexts();
    EXPECT_GT (values.size(), 1000); // the sweep really went through the ranges
    texts.addArray (values);

    const auto stored = readStoredTypeface (inflatedTypeface());
    std::set<juce::juce_wchar> checked;

    for (const auto& text : texts)
    {
        ASSERT_TRUE (text.isNotEmpty());

        for (auto character : text)
        {
            if (!checked.insert (character).second)
                continue;

            SCOPED_TRACE ("'" + juce::String::charToString (character).toStdString() + "' in \"" +
                          text.toStdString() + "\"");
            const auto glyph = stored.glyphs.find (character);
            ASSERT_NE (glyph, stored.glyphs.end());
            EXPECT_GT (glyph->second.advance, 0.0f);
            EXPECT_EQ (glyph->second.outline.isEmpty(), character == ' ');
        }
    }

    // Digits, signs and units of the value texts, letters of the rest.
    for (auto character : juce::String ("0123456789.-%/:HzmsT"))
        EXPECT_EQ (checked.count (character), 1u) << juce::String::charToString (character);
}
} // namespace
