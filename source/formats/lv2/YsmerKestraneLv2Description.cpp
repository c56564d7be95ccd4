// The LV2 description as hosts read it: the framework's client writes dsp.ttl at build time, and
// this completes it. The parameters become control ports (every LV2 host has those; few have
// patch properties) ahead of the client's latency and free-wheeling ports, its bypass port goes,
// the block-length features become optional, the plug-in is a delay, and the maker's empty
// address goes.

#include "YsmerKestraneLv2Description.h"

#include "YPlug_Kestrane.h"
#include "YPlug_KestranePorts.h"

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
    return YPlug_KestranePorts::TurtleNumber (value);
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

// The client's own control ports (latency, free-wheeling, enabled) close its list of ports. The
// parameters' ports take their place, latency and free-wheeling follow them with new indexes,
// and enabled goes (YPlug_KestranePorts.h says why). False if the list is not as the client
// writes it.
bool placeControlPorts (juce::String& text)
{
    const juce::String separator = "\t] , [\n";
    const juce::String listEnd = "\t] ;\n\topts:supportedOption\n";
    const auto start = text.indexOf (
        separator + "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:latency ;\n");
    const auto end = start < 0 ? -1 : text.indexOf (start, listEnd);

    if (end < 0 || text.indexOf (end + 1, listEnd) >= 0)
        return false;

    struct ClientPort
    {
        const char* designation;
        uint32_t clientIndex, moduleIndex; // moduleIndex 0: the port goes
    };

    // The client's indexes follow its four audio ports and two atom ports.
    const ClientPort clientPorts[] = {
        { "latency", 6, YPlug_KestranePorts::latencyPortIndex },
        { "freeWheeling", 7, YPlug_KestranePorts::freeWheelingPortIndex },
        { "enabled", 8, 0 },
    };

    juce::String ports;

    for (int index = 0; index < YPlug_KestranePorts::numPorts; ++index)
        ports << separator << controlPort (index);

    auto rest = text.substring (start, end);

    for (const auto& port : clientPorts)
    {
        if (!rest.startsWith (separator))
            return false;

        const auto next = rest.indexOf ((int) separator.length(), separator);
        auto block = next < 0 ? rest : rest.substring (0, next);
        rest = next < 0 ? juce::String() : rest.substring (next);

        if (!block.contains ("lv2:designation lv2:" + juce::String (port.designation) + " ;\n"))
            return false;

        if (port.moduleIndex == 0)
            continue;

        if (!replaceOnce (block, "\t\tlv2:index " + juce::String (port.clientIndex) + " ;\n",
                          "\t\tlv2:index " + juce::String (port.moduleIndex) + " ;\n"))
            return false;

        ports << block;
    }

    if (rest.isNotEmpty())
        return false;

    text = text.substring (0, start) + ports + text.substring (end);
    return true;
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

    if (!placeControlPorts (text))
        return false;

    // Hosts' browsers list it with the delays, as the VST3's category does.
    if (!replaceOnce (text, "\ta lv2:Plugin ;\n", "\ta lv2:Plugin , lv2:DelayPlugin ;\n"))
        return false;

    return dspFile.replaceWithText (text, false, false, "\n");
}
} // namespace ysmer::lv2
