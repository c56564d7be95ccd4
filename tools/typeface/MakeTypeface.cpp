// kestrane-make-typeface: builds the plug-in's embedded typeface from a font file. The glyphs the
// editor needs are copied into the framework's own typeface format, which is compressed and written
// out as a C++ source file holding the bytes and the definition of ysmer::embeddedTypeface().
// The output depends on nothing but the font file and the options, so running it again on the same
// font gives the same file byte for byte. See --help.
#include "OpenTypeKerning.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace
{
const char* const usageText = R"(Usage:
  kestrane-make-typeface --font FILE --name NAME --array IDENTIFIER --output FILE.cpp
                         [--preview FILE.png]

Copies the printable ASCII glyphs (0x20 to 0x7E) of an OpenType, TrueType or Type 1 font
into the framework's serialised typeface format, compresses it and writes a C++ source
file with the bytes in an array IDENTIFIER and the definition of ysmer::embeddedTypeface().

Options:
  --font FILE          the font file to read
  --name NAME          the typeface name stored in the data (e.g. "League Spartan SemiBold")
  --array IDENTIFIER   the name of the array in the generated file
  --output FILE.cpp    the source file to write
  --preview FILE.png   also draw the editor's texts at small sizes with the result
  -h, --help           show this text
)";

constexpr juce::juce_wchar firstCharacter = 0x20;
constexpr juce::juce_wchar lastCharacter = 0x7e;
constexpr int numCharacters = (int) (lastCharacter - firstCharacter) + 1;

struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct Options
{
    juce::File font, output, preview;
    juce::String name, arrayName;
};

juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

Options parseArguments (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];

        if (option == "-h" || option == "--help")
        {
            std::cout << usageText;
            std::exit (0);
        }

        if (i + 1 >= args.size())
            throw UsageError ("missing value after " + option.toStdString());

        const auto value = args[++i];

        if (option == "--font")
            options.font = fileArgument (value);
        else if (option == "--name")
            options.name = value;
        else if (option == "--array")
            options.arrayName = value;
        else if (option == "--output")
            options.output = fileArgument (value);
        else if (option == "--preview")
            options.preview = fileArgument (value);
        else
            throw UsageError ("unknown option " + option.toStdString());
    }

    if (options.font == juce::File() || options.output == juce::File() || options.name.isEmpty() ||
        options.arrayName.isEmpty())
        throw UsageError ("--font, --name, --array and --output are required");

    if (!options.arrayName.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ||
        juce::CharacterFunctions::isDigit (options.arrayName[0]))
        throw UsageError ("--array must be a C++ identifier");

    return options;
}

float advanceOf (juce::Typeface& typeface, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (text, glyphs, offsets);
    return offsets.size() > 1 ? offsets[1] : 0.0f;
}

juce::String pairOf (juce::juce_wchar first, juce::juce_wchar second)
{
    return juce::String::charToString (first) + juce::String::charToString (second);
}

int countKerningPairs (juce::Typeface& typeface)
{
    int count = 0;

    for (auto first = firstCharacter; first <= lastCharacter; ++first)
        for (auto second = firstCharacter; second <= lastCharacter; ++second)
            if (advanceOf (typeface, pairOf (first, second)) !=
                advanceOf (typeface, juce::String::charToString (first)))
                ++count;

    return count;
}

juce::ReferenceCountedObjectPtr<juce::CustomTypeface> buildTypeface (const Options& options)
{
    juce::MemoryBlock fontData;

    if (!options.font.loadFileAsData (fontData) || fontData.isEmpty())
        throw std::runtime_error ("cannot read " + options.font.getFullPathName().toStdString());

    auto source = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    if (source == nullptr || advanceOf (*source, "M") <= 0.0f)
        throw std::runtime_error (options.font.getFullPathName().toStdString() + " is not a font file");

    juce::ReferenceCountedObjectPtr<juce::CustomTypeface> typeface (new juce::CustomTypeface());
    // The only weight of the product: stored as the plain style it is asked for.
    typeface->setCharacteristics (options.name, "Regular", source->getAscent(), ' ');
    typeface->addGlyphsFromOtherTypeface (*source, firstCharacter, numCharacters);

    // The copy above takes the kerning of a pair only when its second character comes earlier in the
    // character range ("VA" but not "AV"); the pairs the other way round are measured here the same way.
    // Pairs of zero are not stored.
    for (auto first = firstCharacter; first <= lastCharacter; ++first)
    {
        const auto single = advanceOf (*source, juce::String::charToString (first));

        for (auto second = first; second <= lastCharacter; ++second)
            typeface->addKerningPair (first, second, advanceOf (*source, pairOf (first, second)) - single);
    }

    // A font whose kerning lies in its GPOS table only: the framework saw none, so it is read from there,
    // scaled the way the framework scales the glyphs (font units over the height).
    if (countKerningPairs (*typeface) == 0)
    {
        const kestrane::OpenTypeKerning kerning (fontData);

        if (kerning.heightInFontUnits() > 0)
        {
            const auto scale = 1.0f / (float) kerning.heightInFontUnits();

            for (auto first = firstCharacter; first <= lastCharacter; ++first)
                for (auto second = firstCharacter; second <= lastCharacter; ++second)
                    typeface->addKerningPair (first, second, (float) kerning.kerning (first, second) * scale);
        }
    }

    return typeface;
}

juce::MemoryBlock serialise (juce::CustomTypeface& typeface)
{
    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream out (data, false);
        typeface.writeToStream (out);
    }
    return data;
}

juce::String sourceFileText (const Options& options, const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    out << "// Generated by kestrane-make-typeface from " << options.font.getFileName()
        << ": do not edit.\n"
           "// The typeface \""
        << options.name
        << "\", printable ASCII, in the framework's serialised typeface format,\n"
           "// zlib-compressed. See resources/README.md for the font's origin and licence.\n"
           "#include \"EmbeddedTypeface.h\"\n\n"
           "namespace\n{\n"
           "const unsigned char "
        << options.arrayName << "[" << (int) data.getSize() << "] = {";

    const auto* bytes = static_cast<const unsigned char*> (data.getData());

    for (size_t i = 0; i < data.getSize(); ++i)
    {
        out << (i % 16 == 0 ? "\n    " : " ") << "0x"
            << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2) << ",";
    }

    out << "\n};\n} // namespace\n\n"
           "ysmer::EmbeddedData ysmer::embeddedTypeface() noexcept\n{\n"
           "    return { "
        << options.arrayName << ", sizeof (" << options.arrayName << ") };\n}\n";

    return out.toString();
}

void writePreview (const juce::File& file, juce::Typeface::Ptr typeface)
{
    const juce::StringArray texts{ "Mix   Shift   Delay   Feedback   Low Cut   High Cut",
                                   "Delay Sync:  1/8.  1/16T  4/4   Output Mode:  Stereo  mono",
                                   "50.0 %  -12.50 Hz  100.00 ms  11.50  50.00 %  200 Hz  15000 Hz",
                                   "Feedback: controls level of feedback around the shifted delayed signal",
                                   "Version 1.2.8 x64  https://ysmer-dsp.example  YsmerKestrane" };
    const float heights[] = { 13.0f, 20.0f };

    juce::Image image (juce::Image::ARGB, 760, 560, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff466fb7));
        g.setColour (juce::Colours::white);
        int y = 6;

        for (auto height : heights)
        {
            g.setFont (juce::Font (typeface).withHeight (height));

            for (const auto& text : texts)
            {
                g.drawSingleLineText (text, 8, y + (int) height);
                y += (int) height + 6;
            }

            y += 8;
        }

        // The start of the smallest lines again, pixel for pixel three times larger.
        const auto smallest = image.getClippedImage ({ 0, 0, 250, 5 * (13 + 6) + 8 });
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (smallest.createCopy(),
                                juce::AffineTransform::scale (3.0f).translated (0.0f, (float) y));
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (!out.openedOk() || !png.writeImageToStream (image, out))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

int run (const Options& options)
{
    auto typeface = buildTypeface (options);
    const auto data = serialise (*typeface);

    // What the plug-in will see: the data read back through the framework.
    juce::MemoryInputStream in (data, false);
    juce::Typeface::Ptr readBack (new juce::CustomTypeface (in));

    if (advanceOf (*readBack, "M") <= 0.0f)
        throw std::runtime_error ("the written typeface does not read back");

    if (!options.output.replaceWithText (sourceFileText (options, data), false, false, "\n"))
        throw std::runtime_error ("cannot write " + options.output.getFullPathName().toStdString());

    if (options.preview != juce::File())
        writePreview (options.preview, readBack);

    juce::MemoryOutputStream inflated;
    {
        juce::MemoryInputStream compressed (data, false);
        juce::GZIPDecompressorInputStream unzip (compressed);
        inflated.writeFromInputStream (unzip, -1);
    }

    std::cout << options.output.getFileName() << ": " << data.getSize() << " bytes ("
              << inflated.getDataSize() << " inflated), " << numCharacters << " characters, "
              << countKerningPairs (*readBack) << " kerning pairs\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (parseArguments (juce::StringArray (argv + 1, argc - 1)));
    }
    catch (const UsageError& e)
    {
        std::cerr << "kestrane-make-typeface: " << e.what() << "\n\n" << usageText;
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "kestrane-make-typeface: " << e.what() << "\n";
        return 1;
    }
}
