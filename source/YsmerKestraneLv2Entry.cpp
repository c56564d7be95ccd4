// The LV2 module's entry points: a thin layer over the framework's LV2 client. It keeps the
// client away from every port the host left unconnected, answers a host's request for the
// parameter values (patch:Get), and completes the description the client writes at build time.

#include "YsmerKestrane2016.h"

// The atom headers' iteration macros put a declaration in parentheses, which C++ compilers warn of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// The framework's own entry points, renamed where its client is compiled (source/CMakeLists.txt).
extern "C" const LV2_Descriptor* ysmer_framework_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* ysmer_framework_lv2ui_descriptor (uint32_t index);

namespace
{
// The client numbers its ports from the processor's channels: the two audio inputs, the two
// audio outputs, then the control input and output (the description says the same).
constexpr uint32_t numAudioInputs = 2;
constexpr uint32_t numAudioOutputs = 2;
constexpr uint32_t controlInPort = numAudioInputs + numAudioOutputs;
constexpr uint32_t controlOutPort = controlInPort + 1;

constexpr int numParameters = YPlug_Kestrane::numParameters;

// Room for what the client writes into a control output the host left unconnected: one
// patch:Set per parameter and a state notice, with ample margin.
constexpr size_t controlOutStandInBytes = 16384;

// The framework's build-time description writer, reached through its extension data.
constexpr const char* descriptionRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct DescriptionRecall
{
    int (*doRecall) (const char*);
};

const LV2_Descriptor& framework()
{
    return *ysmer_framework_lv2_descriptor (0);
}

struct Instance
{
    LV2_Handle inner = nullptr;
    YsmerKestrane* processor = nullptr;
    uint32_t maxBlockLength = 0;

    // Stand-ins the client reads or writes in place of ports the host did not connect.
    std::vector<float> silence, discard;
    std::vector<uint64_t> controlOutStandIn;

    float* hostAudioOut[numAudioOutputs]{};
    const LV2_Atom_Sequence* hostControlIn = nullptr;
    LV2_Atom_Sequence* hostControlOut = nullptr;

    LV2_Atom_Forge forge{};
    LV2_URID atomObject = 0, atomBlank = 0, atomChunk = 0, atomSequence = 0, atomUrid = 0;
    LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID parameterUrids[numParameters]{};
};

// The host's maximum block length, given as an int or a long option.
uint32_t maxBlockLengthFrom (const LV2_Feature* const* features, const LV2_URID_Map& map)
{
    const auto* options =
        static_cast<const LV2_Options_Option*> (lv2_features_data (features, LV2_OPTIONS__options));

    if (options == nullptr)
        return 0;

    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);

    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->key != key || option->value == nullptr)
            continue;

        int64_t value = 0;

        if (option->type == intType && option->size == sizeof (int32_t))
            value = *static_cast<const int32_t*> (option->value);
        else if (option->type == longType && option->size == sizeof (int64_t))
            value = *static_cast<const int64_t*> (option->value);

        return value > 0 && value <= (int64_t) (1 << 24) ? (uint32_t) value : 0;
    }

    return 0;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map));

    if (map == nullptr)
        return nullptr;

    const auto maxBlockLength = maxBlockLengthFrom (features, *map);

    if (maxBlockLength == 0)
        return nullptr;

    auto instance = std::make_unique<Instance>();
    takeProcessorJustCreated(); // none left over from an instance made here before, whatever became of it
    instance->inner = framework().instantiate (&framework(), sampleRate, bundlePath, features);
    instance->processor = takeProcessorJustCreated();

    if (instance->inner == nullptr)
        return nullptr;

    instance->maxBlockLength = maxBlockLength;
    instance->silence.assign (maxBlockLength, 0.0f);
    instance->discard.assign (maxBlockLength, 0.0f);
    instance->controlOutStandIn.assign (controlOutStandInBytes / sizeof (uint64_t), 0);

    const auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
    lv2_atom_forge_init (&instance->forge, const_cast<LV2_URID_Map*> (map));
    instance->atomObject = urid (LV2_ATOM__Object);
    instance->atomBlank = urid (LV2_ATOM__Blank);
    instance->atomChunk = urid (LV2_ATOM__Chunk);
    instance->atomSequence = urid (LV2_ATOM__Sequence);
    instance->atomUrid = urid (LV2_ATOM__URID);
    instance->patchGet = urid (LV2_PATCH__Get);
    instance->patchSet = urid (LV2_PATCH__Set);
    instance->patchProperty = urid (LV2_PATCH__property);
    instance->patchValue = urid (LV2_PATCH__value);

    // The parameters' addresses, as the client names them in the description. Without the
    // processor (made on another thread than this one) requests for values go unanswered.
    for (int index = 0; instance->processor != nullptr && index < numParameters; ++index)
    {
        const auto uri = juce::String (JucePlugin_LV2URI) + ":" + instance->processor->getParameterID (index);
        instance->parameterUrids[index] = urid (uri.toRawUTF8());
    }

    // Until the host connects them, the client's audio and control output ports lead to the
    // stand-ins, never to nothing.
    auto* self = instance.get();
    auto& client = framework();

    for (uint32_t port = 0; port < numAudioInputs; ++port)
        client.connect_port (self->inner, port, self->silence.data());

    for (uint32_t port = numAudioInputs; port < controlInPort; ++port)
        client.connect_port (self->inner, port, self->discard.data());

    client.connect_port (self->inner, controlOutPort, self->controlOutStandIn.data());
    return instance.release();
}

// May run on the audio thread: no allocation, no lock.
void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = *static_cast<Instance*> (handle);
    void* forClient = data;

    if (port < numAudioInputs)
    {
        forClient = data != nullptr ? data : self.silence.data();
    }
    else if (port < controlInPort)
    {
        self.hostAudioOut[port - numAudioInputs] = static_cast<float*> (data);
        forClient = data != nullptr ? data : self.discard.data();
    }
    else if (port == controlInPort)
    {
        self.hostControlIn = static_cast<const LV2_Atom_Sequence*> (data);
    }
    else if (port == controlOutPort)
    {
        self.hostControlOut = static_cast<LV2_Atom_Sequence*> (data);
        forClient = data != nullptr ? data : self.controlOutStandIn.data();
    }

    framework().connect_port (self.inner, port, forClient);
}

void activate (LV2_Handle handle)
{
    if (framework().activate != nullptr)
        framework().activate (static_cast<Instance*> (handle)->inner);
}

void deactivate (LV2_Handle handle)
{
    if (framework().deactivate != nullptr)
        framework().deactivate (static_cast<Instance*> (handle)->inner);
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> self (static_cast<Instance*> (handle));
    framework().cleanup (self->inner);
}

// Which parameters a patch:Get in the control input asks for: one bit per parameter index
// (all of them for a request without a property). Audio thread: no allocation, no lock.
uint32_t requestedParameters (const Instance& self)
{
    const auto* sequence = self.hostControlIn;

    if (sequence == nullptr || sequence->atom.type != self.atomSequence)
        return 0;

    uint32_t requested = 0;

    for (auto* event = lv2_atom_sequence_begin (&sequence->body);
         !lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto& body = event->body;

        if (body.type != self.atomObject && body.type != self.atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&body);

        if (object->body.otype != self.patchGet)
            continue;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (object, self.patchProperty, &property, 0);

        if (property == nullptr)
            return (1u << numParameters) - 1;

        if (property->type != self.atomUrid)
            continue;

        const auto wanted = reinterpret_cast<const LV2_Atom_URID*> (property)->body;

        for (int index = 0; index < numParameters; ++index)
            if (self.parameterUrids[index] == wanted)
                requested |= 1u << index;
    }

    return requested;
}

// Appends one patch:Set per requested parameter to what the client wrote into the host's
// control output, within the capacity the host gave. Audio thread: no allocation, no lock.
void answerRequests (Instance& self, uint32_t requested, uint32_t capacityBytes)
{
    auto* out = self.hostControlOut;

    if (requested == 0 || out == nullptr || out->atom.type != self.atomSequence || self.processor == nullptr)
        return;

    out->atom.size = lv2_atom_pad_size (out->atom.size);

    LV2_Atom_Forge forge = self.forge;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (out), sizeof (LV2_Atom) + capacityBytes);
    forge.offset = (uint32_t) sizeof (LV2_Atom) + out->atom.size;

    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_push (&forge, &sequenceFrame, (LV2_Atom_Forge_Ref) out);

    for (int index = 0; index < numParameters; ++index)
    {
        if ((requested & (1u << index)) == 0)
            continue;

        LV2_Atom_Forge_Frame objectFrame;

        if (lv2_atom_forge_frame_time (&forge, 0) == 0 ||
            lv2_atom_forge_object (&forge, &objectFrame, 0, self.patchSet) == 0)
            break;

        lv2_atom_forge_key (&forge, self.patchProperty);
        lv2_atom_forge_urid (&forge, self.parameterUrids[index]);
        lv2_atom_forge_key (&forge, self.patchValue);
        lv2_atom_forge_float (&forge, self.processor->getParameter (index));
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
}

// Audio thread: no allocation, no lock, no system call.
void run (LV2_Handle handle, uint32_t numFrames)
{
    auto& self = *static_cast<Instance*> (handle);

    // Longer than the host promised: the stand-ins would be too short, so the outputs the
    // host connected get silence and the client is not run.
    if (numFrames > self.maxBlockLength)
    {
        for (auto* output : self.hostAudioOut)
            if (output != nullptr)
                std::fill (output, output + numFrames, 0.0f);

        if (auto* out = self.hostControlOut)
        {
            out->atom.type = self.atomSequence;
            out->atom.size = sizeof (LV2_Atom_Sequence_Body);
            out->body = { 0, 0 };
        }

        return;
    }

    if (self.hostControlOut == nullptr)
    {
        auto* standIn = reinterpret_cast<LV2_Atom*> (self.controlOutStandIn.data());
        standIn->type = self.atomChunk;
        standIn->size = (uint32_t) (controlOutStandInBytes - sizeof (LV2_Atom));
    }

    const auto requested = requestedParameters (self);
    const auto capacityBytes = self.hostControlOut != nullptr ? self.hostControlOut->atom.size : 0;

    framework().run (self.inner, numFrames);
    answerRequests (self, requested, capacityBytes);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                            uint32_t flags, const LV2_Feature* const* features)
{
    const auto* client =
        static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    return client->save (static_cast<Instance*> (handle)->inner, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    const auto* client =
        static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    return client->restore (static_cast<Instance*> (handle)->inner, retrieve, state, flags, features);
}

juce::String ttlString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The client writes an empty maker's address as "foaf:mbox <>", which readers resolve to the
// description file itself; it gives the parameters no symbols; and for a stepped parameter it
// has no item texts (the processor's texts are for its current values only) and writes the
// item values with too few digits to select the same item again. The address goes, each
// parameter gets its identifier as its symbol, and the items their texts and exact values.
bool completeDescription (const juce::File& dspFile)
{
    auto text = dspFile.loadFileAsString();

    if (text.isEmpty())
        return false;

    text = text.replace ("\t\tfoaf:mbox <> ;\n", "");

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    YsmerKestrane processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    for (int index = 0; index < numParameters; ++index)
    {
        // Hosts that name parameters by symbol (jalv's "-c wetDry=0.25") would otherwise make
        // one up from the address ("YsmerKestrane_wetDry").
        const auto id = processor.getParameterID (index);
        const auto label = "\trdfs:label " + ttlString (processor.getParameterName (index)) + " ;\n";
        const auto head = "plug:" + id + "\n\ta lv2:Parameter ;\n" + label;

        if (!text.contains (head))
            return false;

        text = text.replace (head, head + "\tlv2:symbol " + ttlString (id) + " ;\n");

        if (!processor.isParameterDiscrete (index))
            continue;

        const auto start = text.indexOf ("plug:" + id + "\n");
        const auto end = start < 0 ? -1 : text.indexOf (start, " .\n\n");
        const auto points = start < 0 ? -1 : text.indexOf (start, "\tlv2:scalePoint ");

        if (end < 0 || points < 0 || points > end)
            return false;

        const int numSteps = processor.getParameterNumSteps (index);
        juce::String items = "\tlv2:scalePoint ";

        for (int step = 0; step < numSteps; ++step)
        {
            const auto value = (float) step / (float) (numSteps - 1);
            processor.setParameter (index, value);

            char exact[32];
            std::snprintf (exact, sizeof (exact), "%.9g", (double) value);

            items << (step != 0 ? ", " : "") << "[\n"
                  << "\t\trdfs:label " << ttlString (processor.getParameterText (index)) << " ;\n"
                  << "\t\trdf:value " << exact << " ;\n"
                  << "\t]";
        }

        text = text.substring (0, points) + items + text.substring (end);
    }

    return dspFile.replaceWithText (text, false, false, "\n");
}

int writeDescription (const char* libraryPath)
{
    const auto* client =
        static_cast<const DescriptionRecall*> (framework().extension_data (descriptionRecallUri));

    if (client == nullptr || client->doRecall == nullptr)
        return 1;

    if (const int result = client->doRecall (libraryPath); result != 0)
        return result;

    const juce::ScopedJuceInitialiser_GUI initialiser;
    const auto library =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (libraryPath));
    return completeDescription (library.getSiblingFile ("dsp.ttl")) ? 0 : 1;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state{ saveState, restoreState };
    static const DescriptionRecall recall{ writeDescription };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    if (std::strcmp (uri, descriptionRecallUri) == 0)
        return &recall;

    return nullptr;
}

// The editor reaches its processor through the host's instance access, which now carries this
// layer's handle: the client's editor is given the client's own.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> copies;

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        auto copy = **feature;

        if (std::strcmp (copy.URI, LV2_INSTANCE_ACCESS_URI) == 0 && copy.data != nullptr)
            copy.data = static_cast<Instance*> (copy.data)->inner;

        copies.push_back (copy);
    }

    std::vector<const LV2_Feature*> list;

    for (const auto& copy : copies)
        list.push_back (&copy);

    list.push_back (nullptr);

    const auto* client = ysmer_framework_lv2ui_descriptor (0);
    return client->instantiate (client, pluginUri, bundlePath, write, controller, widget, list.data());
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor{ framework().URI, instantiate, connectPort,  activate, run,
                                            deactivate,      cleanup,     extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* client = ysmer_framework_lv2ui_descriptor (index);

    if (client == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor = [client]
    {
        auto copy = *client;
        copy.instantiate = instantiateUi;
        return copy;
    }();

    return &descriptor;
}
