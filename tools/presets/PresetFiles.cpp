// Owns the forms the factory presets take outside the plug-in: file names, the listing, the
// README's table, the LV2 presets' Turtle, and reading a VST3 preset file's chunks.
#include "PresetFiles.h"

#include <YPlug_KestranePorts.h>

#include <TypedValue.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace kestrane
{
namespace
{
using Presets = YPlug_KestranePresets;

std::string number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) value);
    return text;
}

// Turtle's short string: backslash and quote escaped; the table's texts are one line of ASCII.
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string pluginUri()
{
    return YSMER_LV2_URI;
}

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

std::string presetFileName (const YPlug_KestranePreset& preset)
{
    return std::string (preset.name) + ".vstpreset";
}

std::string presetListing()
{
    std::string text;
    for (const auto& preset : Presets::presets)
        text += std::string (preset.name) + "  " + preset.description + "\n";
    return text;
}

std::string presetTableMarkdown()
{
    std::string text =
        "| Preset | What it does | Mix | Shift | Delay | Feedback | Low cut | High cut | Output |\n"
        "|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& p : Presets::presets)
    {
        const std::string delay = p.syncIndex > 0 ? std::string (syncItemTexts[p.syncIndex]) + " (synced)"
                                                  : number (p.delayMs) + " ms";
        text += "| " + std::string (p.name) + " | " + p.description + " | " + number (p.wetDryPercent) +
                " % | " + (p.shiftHz > 0.0f ? "+" : "") + number (p.shiftHz) + " Hz | " + delay + " | " +
                number (p.feedbackPercent) + " % | " + number (p.lowCutHz) + " Hz | " + number (p.highCutHz) +
                " Hz | " + (p.stereo ? "stereo" : "mono") + " |\n";
    }
    return text;
}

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
        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes + at, (int) (length + 9));
        if (xml != nullptr && xml->getTagName().equalsIgnoreCase ("MYPLUGINSETTINGS"))
            return juce::MemoryBlock (bytes + at, length + 9);
    }
    return std::nullopt;
}

std::string lv2PresetUri (const YPlug_KestranePreset& preset)
{
    std::string slug;
    for (const char* c = preset.name; *c != '\0'; ++c)
        slug += *c == ' ' ? '-' : (char) std::tolower ((unsigned char) *c);
    return pluginUri() + "/presets/" + slug;
}

float lv2PortValue (int index, float normalised)
{
    return YPlug_KestranePorts::PortValueFromNormalised (index, normalised);
}

float lv2PresetPortValue (const YPlug_KestranePreset& preset, int index)
{
    const float value = Presets::ValuesInUnits (preset).at ((size_t) index);
    const auto& port = YPlug_KestranePorts::ports[index];
    return std::clamp (index == YPlug_Kestrane::paramSync ? std::max (0.0f, value) : value, port.minimum,
                       port.maximum);
}

std::string lv2PresetsTurtle (const std::vector<juce::MemoryBlock>& settingsBlocks, bool withPortValues)
{
    std::string text = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

    // The key and the text form are the framework's LV2 client's: it keeps the state under the
    // plug-in's address and ":StateString", as the framework's own base-64 text of the block.
    const std::string stateKey = "<" + pluginUri() + ":StateString>";
    for (int i = 0; i < Presets::numPresets; ++i)
    {
        const auto& preset = Presets::presets[i];
        text += "<" + lv2PresetUri (preset) + ">\n";
        text += "    a pset:Preset ;\n";
        text += "    lv2:appliesTo <" + pluginUri() + "> ;\n";
        text += "    rdfs:label " + quoted (preset.name) + " ;\n";
        text += "    rdfs:comment " + quoted (preset.description) + " ;\n";
        if (withPortValues)
            for (int p = 0; p < YPlug_Kestrane::numParameters; ++p)
                text += "    lv2:port [ lv2:symbol " + quoted (YPlug_Kestrane::parameterNames[p]) +
                        " ; pset:value " +
                        YPlug_KestranePorts::TurtleNumber (lv2PresetPortValue (preset, p)) + " ] ;\n";
        const auto state = settingsBlocks.at ((size_t) i).toBase64Encoding().toStdString();
        text += "    state:state [\n";
        text += "        " + stateKey + " " + quoted (state) + "\n";
        text += "    ] .\n\n";
    }
    return text;
}

std::string lv2ManifestPresetEntries()
{
    std::string text = "\n# The factory presets (presets.ttl, made from the plug-in's preset table).\n";
    for (const auto& preset : Presets::presets)
    {
        text += "<" + lv2PresetUri (preset) + ">\n";
        text += "\ta pset:Preset ;\n";
        text += "\tlv2:appliesTo <" + pluginUri() + "> ;\n";
        text += "\trdfs:seeAlso <presets.ttl> .\n\n";
    }
    return text;
}
} // namespace kestrane
