// The LV2 description as hosts read it: the framework's client writes dsp.ttl at build time, and
// this completes it. The parameters become control ports (every LV2 host has those; few have
// patch properties), the block-length features become optional, and the maker's empty address
// goes.

#include "YsmerKestraneLv2Description.h"

#include "YPlug_Kestrane.h"
#include "YPlug_KestranePorts.h"

#include <cstdio>

namespace ysmer::lv2
{
namespace
{
juce::String ttlString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// Every float exactly as written, so a host's default or item lands on the very value.
juce::String ttlNumber (float value)
{
    char exact[32];
    std::snprintf (exact, sizeof (exact), "%.9g", (double) value);
    return exact;
}

// Replaces the one occurrence of `from`; false if there is none.
bool replaceOnce (juce::String& text, const juce::String& from, const juce::String& to)
{
    const int at = text.indexOf (from);

    if (at < 0 || text.indexOf (at + 1, from) >= 0)
        return false;

    text = text.substring (0, at) + to + text.substring (at + from.length());
    return true;
}

// The client describes each parameter as an lv2:Parameter, set with patch messages; a host that
// knows both would show every parameter twice, once as a property and once as a port.
bool removeParameterProperties (juce::String& text)
{
    for (const char* name : YPlug_Kestrane::parameterNames)
    {
        const auto start = text.indexOf ("plug:" + juce::String (name) + "\n\ta lv2:Parameter ;\n");
        const auto end = start < 0 ? -1 : text.indexOf (start, " .\n\n");

        if (end < 0)
            return false;

        text = text.substring (0, start) + text.substring (end + 4);
    }

    for (const char* list : { "\tpatch:writable\n", "\tpatch:readable\n" })
    {
        const auto start = text.indexOf (list);
        const auto end = start < 0 ? -1 : text.indexOf (start, " ;\n");

        if (end < 0)
            return false;

        text = text.substring (0, start) + text.substring (end + 3);
    }

    return true;
}

juce::String scalePoints (int index)
{
    const int numItems = index == YPlug_Kestrane::paramSync ? YPlug_KestranePorts::numSyncItems : 2;
    juce::String items = "\t\tlv2:scalePoint ";

    for (int item = 0; item < numItems; ++item)
    {
        const char* label = index == YPlug_Kestrane::paramSync ? YPlug_KestranePorts::syncItemTexts[item]
                                                               : YPlug_KestranePorts::outputModeTexts[item];
        items << (item != 0 ? " , " : "") << "[\n"
              << "\t\t\trdfs:label " << ttlString (label) << " ;\n"
              << "\t\t\trdf:value " << item << " ;\n"
              << "\t\t]";
    }

    return items + " ;\n";
}

juce::String controlPort (int index)
{
    const auto& port = YPlug_KestranePorts::ports[index];
    const juce::String symbol (YPlug_Kestrane::parameterNames[index]);
    const float defaultValue =
        YPlug_KestranePorts::PortValueFromNormalised (index, YPlug_Kestrane::GetParameterDefaultValue (index));

    juce::String text;
    text << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << (int) YPlug_KestranePorts::firstPortIndex + index << " ;\n"
         << "\t\tlv2:symbol " << ttlString (symbol) << " ;\n"
         << "\t\tlv2:name " << ttlString (symbol) << " ;\n"
         << "\t\tlv2:default " << ttlNumber (defaultValue) << " ;\n"
         << "\t\tlv2:minimum " << ttlNumber (port.minimum) << " ;\n"
         << "\t\tlv2:maximum " << ttlNumber (port.maximum) << " ;\n";

    if (port.unit != nullptr)
        text << "\t\tunits:unit units:" << port.unit << " ;\n";

    if (port.integer)
        text << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n" << scalePoints (index);

    if (port.logarithmic)
        text << "\t\tlv2:portProperty pprop:logarithmic ;\n";

    return text;
}
} // namespace

bool completeDescription (const juce::File& dspFile)
{
    auto text = dspFile.loadFileAsString();

    if (text.isEmpty() || !removeParameterProperties (text))
        return false;

    // An empty maker's address reads as "foaf:mbox <>", which readers resolve to the description
    // file itself.
    text = text.replace ("\t\tfoaf:mbox <> ;\n", "");

    // The module runs without the host's block lengths and without a promise about them (it
    // prepares a length of its own and splits longer blocks), and without the host's URID map
    // (it keeps its own): YsmerKestraneLv2Entry.cpp.
    if (!replaceOnce (text,
                      "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n",
                      "\tlv2:optionalFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"))
        return false;

    // The atom ports carry the transport's tempo and the state's notices; a host without them
    // (one that has only audio and control ports) runs the plug-in at 120 BPM.
    for (const char* symbol : { "\"in\"", "\"out\"" })
        if (!replaceOnce (text, "\t\tlv2:symbol " + juce::String (symbol) + " ;\n",
                          "\t\tlv2:symbol " + juce::String (symbol) + " ;\n"
                              "\t\tlv2:portProperty lv2:connectionOptional ;\n"))
            return false;

    juce::String ports;

    for (int index = 0; index < YPlug_KestranePorts::numPorts; ++index)
        ports << "\t] , [\n" << controlPort (index);

    if (!replaceOnce (text, "\t] ;\n\topts:supportedOption\n", ports + "\t] ;\n\topts:supportedOption\n"))
        return false;

    return dspFile.replaceWithText (text, false, false, "\n");
}
} // namespace ysmer::lv2
