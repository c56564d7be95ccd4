// Owns reading a VST3 preset file's chunks and finding the plug-in's settings block in a state.
#include "YsmerKestraneVst3PresetFile.h"

#include <YsmerKestraneXmlGuard.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kestrane
{
namespace
{
// Little-endian integers of a VST3 preset file, whose fields are all little-endian.
template <typename Int>
Int readLittleEndian (const juce::MemoryBlock& data, size_t offset)
{
    Int value = 0;
    for (size_t i = 0; i < sizeof (Int); ++i)
        value = (Int) (value | (Int) ((Int) (unsigned char) data[offset + i] << (8 * i)));
    return value;
}
} // namespace

std::optional<Vst3PresetChunks> readVst3PresetChunks (const juce::MemoryBlock& file)
{
    // The header: "VST3", a version, the class ID as 32 ASCII hexadecimal digits, then the
    // offset of the chunk list; the list: "List", a count, and per chunk an ID, an offset and a
    // size.
    constexpr size_t headerSize = 48, listHeaderSize = 8, entrySize = 20;
    const size_t size = file.getSize();
    if (size < headerSize || std::memcmp (file.getData(), "VST3", 4) != 0)
        return std::nullopt;

    Vst3PresetChunks chunks;
    chunks.classId.assign (static_cast<const char*> (file.getData()) + 8, 32);
    for (const char c : chunks.classId)
        if (!std::isxdigit ((unsigned char) c))
            return std::nullopt;

    const auto listOffset = readLittleEndian<juce::uint64> (file, 40);
    if (listOffset < headerSize || listOffset > size - listHeaderSize ||
        std::memcmp (static_cast<const char*> (file.getData()) + listOffset, "List", 4) != 0)
        return std::nullopt;

    const auto count = readLittleEndian<juce::uint32> (file, (size_t) listOffset + 4);
    if (count > (size - listOffset - listHeaderSize) / entrySize)
        return std::nullopt;

    for (juce::uint32 i = 0; i < count; ++i)
    {
        const size_t entry = (size_t) listOffset + listHeaderSize + i * entrySize;
        const auto offset = readLittleEndian<juce::uint64> (file, entry + 4);
        const auto length = readLittleEndian<juce::uint64> (file, entry + 12);
        if (offset > size || length > size - offset)
            return std::nullopt;
        if (std::memcmp (static_cast<const char*> (file.getData()) + entry, "Comp", 4) == 0)
            chunks.componentState =
                juce::MemoryBlock (static_cast<const char*> (file.getData()) + offset, length);
    }

    if (chunks.componentState.isEmpty())
        return std::nullopt;
    return chunks;
}

std::optional<juce::MemoryBlock> settingsBlockOf (const juce::MemoryBlock& componentState)
{
    // The framework's XML block: the magic "VC2!", the text's length, the text, a zero byte. The
    // framework's container around it (a chunk header in front, its own record behind) is left.
    const auto* bytes = static_cast<const char*> (componentState.getData());
    const size_t size = componentState.getSize();
    for (size_t at = 0; at + 9 <= size; ++at)
    {
        if (std::memcmp (bytes + at, "VC2!", 4) != 0)
            continue;
        const auto length = readLittleEndian<juce::uint32> (componentState, at + 4);
        if (length < 1 || length > size - at - 9)
            continue;
        // The text as the plug-in's restore takes it: up to a zero byte, and only if its guard
        // would let it reach the parser.
        const auto* text = bytes + at + 8;
        const auto scan = std::min<size_t> (length, (size_t) ysmer::settingsDocumentLimits.maxBytes + 1);
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, scan));
        const auto textBytes = zero != nullptr ? (size_t) (zero - text) : scan;
        if (textBytes == 0 || !ysmer::isSafeToParse (text, (int) textBytes, ysmer::settingsDocumentLimits))
            continue;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes + at, (int) (8 + textBytes));
        if (xml != nullptr && xml->getTagName().equalsIgnoreCase ("MYPLUGINSETTINGS"))
            return juce::MemoryBlock (bytes + at, length + 9);
    }
    return std::nullopt;
}
} // namespace kestrane
