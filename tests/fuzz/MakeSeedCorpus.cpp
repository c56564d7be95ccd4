// Writes the fuzzers' seed corpus: blocks saved by the processor itself in a few
// settings, a few hand-written documents the loader accepts, and typed values for
// every parameter. Usage: YsmerKestraneFuzzSeeds <corpus directory>
#include <cstdio>

#include "YsmerKestrane2016.h"

namespace
{
// Creates the parent folder first, since the state and text folders under the corpus root may not
// exist on a first run. A file already there under the same name is replaced, so a second run
// refreshes the corpus.
void write (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    std::printf ("%s (%d bytes)\n", file.getFullPathName().toRawUTF8(), (int) size);
}

// Takes the bytes from getStateInformation, so these seeds follow whatever format the processor
// saves.
void writeState (const juce::File& dir, const char* name, YsmerKestrane& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    write (dir.getChildFile (name), block.getData(), block.getSize());
}

// Frames the text as a block: four magic bytes, four bytes of length, the text, then one closing
// byte that the length leaves out. A text of 20 characters gives 8 + 20 + 1 = 29 bytes.
void writeDocument (const juce::File& dir, const char* name, const char* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    const auto length = (juce::uint32) std::strlen (text);
    juce::MemoryBlock block;
    // Both words must lie little-endian in memory on every machine; the first then reads "VC2!",
    // which StateFuzzer compares byte for byte.
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian (length) };
    block.append (header, sizeof (header));
    block.append (bytes, length);
    block.append ("", 1);
    write (dir.getChildFile (name), block.getData(), block.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto states = root.getChildFile ("state");
    const auto texts = root.getChildFile ("text");

    {
        YsmerKestrane processor;
        // Saved before any setter runs, so it holds the state of a new instance.
        writeState (states, "fresh", processor);

        const float values[] = { 0.0f, 1.0f, 1.0e-7f, 1.0f / 3.0f, 0.999999f, 0.25f, 0.75f, 0.5f };

        for (int i = 0; i < 8; ++i)
            processor.setParameter (i, values[i]);

        processor.uiWidth = 6095;
        processor.uiHeight = 2990;
        writeState (states, "varied", processor);

        // The parameters keep the values set above; this block differs from "varied" only in its
        // sizes, a negative one and the largest 32-bit int.
        processor.uiWidth = -1;
        processor.uiHeight = 2147483647;
        writeState (states, "odd-sizes", processor);
    }

    writeDocument (states, "only-shift",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS shift=\"0.75\"/>");
    writeDocument (states, "other-case",
                   "<mypluginsettings wetDryMix=\"2.5e-1\" uiWidth=\" +700px\" uiHeight=\"abc\"/>");
    writeDocument (
        states, "with-children",
        "<MYPLUGINSETTINGS pluginVersion=\"2\" delay=\"1e-3\"><!-- later --><extra a=\"&amp;\">text</extra>"
        "<![CDATA[x]]></MYPLUGINSETTINGS>");

    const struct
    {
        int index;
        const char* text;
    } typed[] = {
        { 0, "50 %" },     { 0, "150" },    { 1, "100 Hz" }, { 1, "  + 100Hz" }, { 1, "-100" },
        { 2, "100 ms" },   { 2, "0.01" },   { 3, "11.5" },   { 4, "-5" },        { 5, "1,5" },
        { 6, "15000 Hz" }, { 7, "stereo" }, { 7, "0.25" },   { 5, "abc" },       { 2, "1.2.3-4" },
    };

    int n = 0;

    for (const auto& t : typed)
    {
        juce::MemoryBlock block;
        // TextFuzzer takes this byte modulo 8 as the parameter and the rest as text, with no
        // terminator: { 1, "100 Hz" } becomes 7 bytes.
        const auto indexByte = (char) t.index;
        block.append (&indexByte, 1);
        block.append (t.text, std::strlen (t.text));
        write (texts.getChildFile ("typed-" + juce::String (n++)), block.getData(), block.getSize());
    }

    return 0;
}
