// The LV2 module's entry points: a thin layer over the framework's LV2 client. It prepares the
// client for a block length of its own, whatever the host says (or fails to say) about block
// lengths, and runs longer blocks in pieces; it applies the parameters' control ports, numbered
// before the client's latency and free-wheeling ports (the client's bypass port stays
// unconnected); it keeps the client away from every port the host left unconnected; it answers a
// host's request for the parameter values (patch:Get); its editor moves the control ports through
// the host; and it completes the description the client writes at build time
// (YsmerKestraneLv2Description.cpp).

#include "YsmerKestrane2016.h"
#include "YsmerKestraneLv2Description.h"

#include "YPlug_KestranePorts.h"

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
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The framework's own entry points, renamed where its client is compiled (source/CMakeLists.txt).
extern "C" const LV2_Descriptor* ysmer_framework_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* ysmer_framework_lv2ui_descriptor (uint32_t index);

namespace
{
// The client numbers its ports from the processor's channels: the two audio inputs, the two
// audio outputs, the control input and output, latency, free-wheeling and enabled. The module's
// ports keep the first six; the parameters' control ports (ours alone) follow, then latency and
// free-wheeling (YPlug_KestranePorts.h, and the description says the same). The client's enabled
// port stays unconnected, which the client takes as always enabled.
constexpr uint32_t numAudioInputs = 2;
constexpr uint32_t numAudioOutputs = 2;
constexpr uint32_t controlInPort = numAudioInputs + numAudioOutputs;
constexpr uint32_t controlOutPort = controlInPort + 1;
constexpr uint32_t clientLatencyPort = controlOutPort + 1;
constexpr uint32_t clientFreeWheelingPort = controlOutPort + 2;
constexpr uint32_t firstParameterPort = YPlug_KestranePorts::firstPortIndex;
static_assert (firstParameterPort == controlOutPort + 1, "the parameters follow the atom ports");

constexpr int numParameters = YPlug_Kestrane::numParameters;
static_assert (YPlug_KestranePorts::numPorts == numParameters, "one control port per parameter");

// The longest block the client is prepared for. A host may promise far more (one offers a
// million frames) or nothing at all; longer blocks run in pieces of this length, so the memory
// prepared stays small whatever the host says.
constexpr uint32_t longestPreparedBlock = 8192;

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

// URIDs for a host that gives none (one with only audio and control ports): the module's own
// table. The client and this layer map every address they need while the instance is made.
struct OwnUridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map map{ this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                      {
                          auto& known = static_cast<OwnUridMap*> (handle)->uris;
                          const auto found = std::find (known.begin(), known.end(), uri);

                          if (found != known.end())
                              return (LV2_URID) (found - known.begin()) + 1;

                          known.emplace_back (uri);
                          return (LV2_URID) known.size();
                      } };
    LV2_Feature feature{ LV2_URID__map, &map };
};

struct Instance
{
    std::unique_ptr<OwnUridMap> ownMap; // outlives the client's instance, which keeps it
    LV2_Handle inner = nullptr;
    YsmerKestrane* processor = nullptr;
    uint32_t preparedLength = 0;

    // Stand-ins the client reads or writes in place of ports the host did not connect, and in
    // place of the control ports while it runs the later pieces of a long block.
    std::vector<float> silence, discard;
    std::vector<uint64_t> controlOutStandIn;
    LV2_Atom_Sequence emptyControlIn{};

    const float* hostAudioIn[numAudioInputs]{};
    float* hostAudioOut[numAudioOutputs]{};
    const LV2_Atom_Sequence* hostControlIn = nullptr;
    LV2_Atom_Sequence* hostControlOut = nullptr;

    // The parameters' control ports, and the value of each last seen (NaN until the first run,
    // so the host's first values always apply).
    const float* parameterPorts[numParameters]{};
    float lastPortValues[numParameters]{};

    LV2_Atom_Forge forge{};
    LV2_URID atomObject = 0, atomBlank = 0, atomChunk = 0, atomSequence = 0, atomUrid = 0;
    LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID parameterUrids[numParameters]{};

    // The port writers of editors closed since the instance last stopped (UiPortWriter). The
    // framework calls a processor's listeners outside its listener lock, so a host's patch:Set
    // on the audio thread may be calling a writer at the moment its editor closes: a closed
    // editor's writer stops listening at once but is freed only where no block can run
    // (deactivate, cleanup). The host's UI thread adds to it, the instance's own thread frees.
    std::mutex closedWritersLock;
    std::vector<std::unique_ptr<juce::AudioProcessorListener>> closedWriters;

    void freeClosedWriters()
    {
        const std::lock_guard<std::mutex> lock (closedWritersLock);
        closedWriters.clear();
    }
};

// An option's value as a whole number, read by its actual type and size: an atom:Int of 4 bytes
// or (as one host sends it) 8, an atom:Long of 8 or 4, an atom:Float or atom:Double rounded.
// False for anything else, a missing value or a non-finite one.
bool readWholeNumber (const LV2_Options_Option& option, const LV2_URID_Map& map, int64_t& result)
{
    if (option.value == nullptr)
        return false;

    const auto type = option.type;
    const auto size = option.size;
    const auto is = [&map, type] (const char* uri) { return type == map.map (map.handle, uri); };

    const auto read = [&option] (auto value)
    {
        std::memcpy (&value, option.value, sizeof (value));
        return value;
    };

    if (is (LV2_ATOM__Int) || is (LV2_ATOM__Long))
    {
        if (size == sizeof (int32_t))
            return (result = read (int32_t{})), true;

        if (size == sizeof (int64_t))
            return (result = read (int64_t{})), true;

        return false;
    }

    double number = 0.0;

    if (is (LV2_ATOM__Float) && size == sizeof (float))
        number = (double) read (float{});
    else if (is (LV2_ATOM__Double) && size == sizeof (double))
        number = read (double{});
    else
        return false;

    if (!std::isfinite (number) || std::fabs (number) > (double) std::numeric_limits<int32_t>::max())
        return false;

    result = (int64_t) std::llround (number);
    return true;
}

// The block length to prepare the client for: the host's maximum where it gives a usable one,
// at most longestPreparedBlock; that length where it gives none.
uint32_t preparedLengthFrom (const LV2_Feature* const* features, const LV2_URID_Map& map)
{
    const auto* options =
        static_cast<const LV2_Options_Option*> (lv2_features_data (features, LV2_OPTIONS__options));

    if (options == nullptr)
        return longestPreparedBlock;

    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);

    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        int64_t frames = 0;

        if (option->key == key && readWholeNumber (*option, map, frames) && frames > 0)
            return (uint32_t) std::min<int64_t> (frames, longestPreparedBlock);
    }

    return longestPreparedBlock;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    auto instance = std::make_unique<Instance>();
    const auto* map = static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map));

    if (map == nullptr)
    {
        instance->ownMap = std::make_unique<OwnUridMap>();
        map = &instance->ownMap->map;
    }

    instance->preparedLength = preparedLengthFrom (features, *map);

    // The client insists on a promised maximum block length (bounded block length) and reads it
    // as a 4-byte atom:Int only: it is given both, for the length prepared here, beside the
    // host's other features.
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto preparedOption = (int32_t) instance->preparedLength;
    const LV2_Options_Option clientOptions[] = {
        { LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          intType, &preparedOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (clientOptions) };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> clientFeatures{ &optionsFeature, &boundedFeature };

    if (instance->ownMap != nullptr)
        clientFeatures.push_back (&instance->ownMap->feature);

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) != 0 &&
            std::strcmp ((*feature)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
            clientFeatures.push_back (*feature);

    clientFeatures.push_back (nullptr);

    takeProcessorJustCreated(); // none left over from an instance made here before, whatever became of it
    instance->inner = framework().instantiate (&framework(), sampleRate, bundlePath, clientFeatures.data());
    instance->processor = takeProcessorJustCreated();

    if (instance->inner == nullptr)
        return nullptr;

    const auto length = instance->preparedLength;
    instance->silence.assign (length, 0.0f);
    instance->discard.assign (length, 0.0f);
    instance->controlOutStandIn.assign (controlOutStandInBytes / sizeof (uint64_t), 0);
    std::fill (std::begin (instance->lastPortValues), std::end (instance->lastPortValues), std::nanf (""));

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
    instance->emptyControlIn.atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), instance->atomSequence };

    // The addresses the parameters had as patch properties, which the client still understands.
    // Without the processor (made on another thread than this one) requests for values go
    // unanswered.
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

// May run on the audio thread: no allocation, no lock. The audio and atom ports reach the client
// at every run, piece by piece; only its own control ports are passed on here.
void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = *static_cast<Instance*> (handle);

    if (port < numAudioInputs)
        self.hostAudioIn[port] = static_cast<const float*> (data);
    else if (port < controlInPort)
        self.hostAudioOut[port - numAudioInputs] = static_cast<float*> (data);
    else if (port == controlInPort)
        self.hostControlIn = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == controlOutPort)
        self.hostControlOut = static_cast<LV2_Atom_Sequence*> (data);
    else if (port >= firstParameterPort && port < firstParameterPort + (uint32_t) numParameters)
        self.parameterPorts[port - firstParameterPort] = static_cast<const float*> (data);
    else if (port == YPlug_KestranePorts::latencyPortIndex)
        framework().connect_port (self.inner, clientLatencyPort, data);
    else if (port == YPlug_KestranePorts::freeWheelingPortIndex)
        framework().connect_port (self.inner, clientFreeWheelingPort, data);
}

void activate (LV2_Handle handle)
{
    if (framework().activate != nullptr)
        framework().activate (static_cast<Instance*> (handle)->inner);
}

void deactivate (LV2_Handle handle)
{
    auto* self = static_cast<Instance*> (handle);

    if (framework().deactivate != nullptr)
        framework().deactivate (self->inner);

    self->freeClosedWriters();
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> self (static_cast<Instance*> (handle));
    self->freeClosedWriters(); // while their processor lives
    framework().cleanup (self->inner);
}

// Applies each control port whose value the host has changed since the last run, unless the
// processor already holds that value (its editor moved it, and the host followed). Audio
// thread: no allocation, no lock; a warp is computed only for a port that changed.
void applyPortValues (Instance& self)
{
    for (int index = 0; index < numParameters; ++index)
    {
        const auto* port = self.parameterPorts[index];

        if (port == nullptr)
            continue;

        const float value = *port;

        if (value == self.lastPortValues[index])
            continue;

        self.lastPortValues[index] = value;

        if (std::isnan (value) || self.processor == nullptr)
            continue;

        const float current = self.processor->getParameter (index);

        if (!YPlug_KestranePorts::PortValuesAgree (
                index, YPlug_KestranePorts::PortValueFromNormalised (index, current), value))
            self.processor->setParameter (index, YPlug_KestranePorts::NormalisedFromPortValue (index, value));
    }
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

// Appends the events of `from` (what the client wrote for a later piece of a long block) to the
// host's control output, at `frameOffset` frames later, as far as the host's capacity allows.
// Audio thread: no allocation, no lock.
void appendEvents (const Instance& self, const LV2_Atom_Sequence& from, LV2_Atom_Sequence& to,
                   uint32_t capacityBytes, uint32_t frameOffset)
{
    if (from.atom.type != self.atomSequence || to.atom.type != self.atomSequence)
        return;

    for (auto* event = lv2_atom_sequence_begin (&from.body); !lv2_atom_sequence_is_end (&from.body, from.atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const uint32_t eventBytes = (uint32_t) sizeof (LV2_Atom_Event) + event->body.size;
        const uint32_t at = lv2_atom_pad_size (to.atom.size);

        if ((uint64_t) at + eventBytes > capacityBytes)
            return;

        auto* copy = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<uint8_t*> (&to.body) + at);
        std::memcpy (copy, event, eventBytes);
        copy->time.frames += frameOffset;
        to.atom.size = at + eventBytes;
    }
}

// Audio thread: no allocation, no lock, no system call.
void run (LV2_Handle handle, uint32_t numFrames)
{
    auto& self = *static_cast<Instance*> (handle);
    auto& client = framework();

    applyPortValues (self);

    auto* standIn = reinterpret_cast<LV2_Atom_Sequence*> (self.controlOutStandIn.data());
    const auto requested = requestedParameters (self);
    const auto capacityBytes = self.hostControlOut != nullptr ? self.hostControlOut->atom.size : 0;

    // A block longer than the client was prepared for runs in pieces of the prepared length;
    // the host's events reach the first piece, as they would a whole block. The count of pieces
    // is settled first (one for a block of no frames), so the loop ends whatever the pieces'
    // lengths come to.
    const uint32_t pieces =
        std::max (1u, numFrames / self.preparedLength + (numFrames % self.preparedLength != 0));
    uint32_t offset = 0;

    for (uint32_t index = 0; index < pieces; ++index)
    {
        const uint32_t piece = std::min (self.preparedLength, numFrames - offset);
        const bool first = index == 0;

        for (uint32_t channel = 0; channel < numAudioInputs; ++channel)
        {
            const auto* in = self.hostAudioIn[channel];
            client.connect_port (self.inner, channel, in != nullptr ? const_cast<float*> (in + offset) : self.silence.data());
        }

        for (uint32_t channel = 0; channel < numAudioOutputs; ++channel)
        {
            auto* out = self.hostAudioOut[channel];
            client.connect_port (self.inner, numAudioInputs + channel, out != nullptr ? out + offset : self.discard.data());
        }

        client.connect_port (self.inner, controlInPort,
                             const_cast<LV2_Atom_Sequence*> (first ? self.hostControlIn : &self.emptyControlIn));

        const bool toHost = first && self.hostControlOut != nullptr;

        if (!toHost)
        {
            standIn->atom.type = self.atomChunk;
            standIn->atom.size = (uint32_t) (controlOutStandInBytes - sizeof (LV2_Atom));
        }

        client.connect_port (self.inner, controlOutPort, toHost ? self.hostControlOut : standIn);
        client.run (self.inner, piece);

        if (!first && self.hostControlOut != nullptr)
            appendEvents (self, *standIn, *self.hostControlOut, capacityBytes, offset);

        offset += piece;
    }

    // Frames no piece reached (none while every piece is as long as it should be) are silence,
    // never what the host's buffers held before.
    for (auto* out : self.hostAudioOut)
        if (out != nullptr && offset < numFrames)
            std::fill (out + offset, out + numFrames, 0.0f);

    answerRequests (self, requested, capacityBytes);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                            uint32_t flags, const LV2_Feature* const* features)
{
    const auto* client =
        static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    return client->save (static_cast<Instance*> (handle)->inner, store, state, flags, features);
}

// The restored settings stand against the port values the host held until now: a port applies
// at the next block only if the host changes it after the restore, as hosts that restore port
// values too do (lilv sets them after this call). So a host that restores the state alone leaves
// the plug-in on the restored settings, in a fresh instance as in a running one. Never at the
// same time as run (the state interface's threading rule).
LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    auto& self = *static_cast<Instance*> (handle);
    const auto* client =
        static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    const auto status = client->restore (self.inner, retrieve, state, flags, features);

    if (status == LV2_STATE_SUCCESS)
        for (int index = 0; index < numParameters; ++index)
            if (const auto* port = self.parameterPorts[index])
                self.lastPortValues[index] = *port;

    return status;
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
    return ysmer::lv2::completeDescription (library.getSiblingFile ("dsp.ttl")) ? 0 : 1;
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

// Moves the parameters' control ports through the host as the editor moves the parameters, so
// that the host's own controls and its automation follow the editor; the editor's gestures
// reach the host as touches where it offers them. The host's UI thread only: a change the
// processor reports on another thread (the audio thread) writes nothing.
class UiPortWriter : public juce::AudioProcessorListener
{
public:
    UiPortWriter (LV2UI_Handle uiIn, Instance& instanceIn, LV2UI_Write_Function writeIn,
                  LV2UI_Controller controllerIn, const LV2UI_Touch* touchIn)
        : ui (uiIn), instance (instanceIn), processor (*instanceIn.processor), write (writeIn),
          controller (controllerIn), touch (touchIn)
    {
        processor.addListener (this);
    }

    ~UiPortWriter() override { processor.removeListener (this); }

    // Its editor has closed: it stops listening, and is kept by the instance until no call the
    // processor began before can still reach it. Host UI thread.
    static void close (std::unique_ptr<UiPortWriter> writer)
    {
        auto& owner = writer->instance;
        writer->processor.removeListener (writer.get());
        const std::lock_guard<std::mutex> lock (owner.closedWritersLock);
        owner.closedWriters.push_back (std::move (writer));
    }

    const LV2UI_Handle ui;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (!onUiThread (index) || write == nullptr)
            return;

        const float value = YPlug_KestranePorts::PortValueFromNormalised (index, processor.getParameter (index));
        write (controller, firstParameterPort + (uint32_t) index, sizeof (float), 0, &value);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { touched (index, true); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { touched (index, false); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void touched (int index, bool grabbed)
    {
        if (onUiThread (index) && touch != nullptr && touch->touch != nullptr)
            touch->touch (touch->handle, firstParameterPort + (uint32_t) index, grabbed);
    }

    bool onUiThread (int index) const
    {
        return index >= 0 && index < numParameters && juce::Thread::getCurrentThreadId() == uiThread;
    }

    Instance& instance;
    YsmerKestrane& processor;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;
    const juce::Thread::ThreadID uiThread = juce::Thread::getCurrentThreadId();
};

// The writers of the open editors. Host UI thread only.
std::vector<std::unique_ptr<UiPortWriter>>& uiPortWriters()
{
    static std::vector<std::unique_ptr<UiPortWriter>> writers;
    return writers;
}

// The editor reaches its processor through the host's instance access, which now carries this
// layer's handle: the client's editor is given the client's own.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> copies;
    Instance* instance = nullptr;

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        auto copy = **feature;

        if (std::strcmp (copy.URI, LV2_INSTANCE_ACCESS_URI) == 0 && copy.data != nullptr)
        {
            instance = static_cast<Instance*> (copy.data);
            copy.data = instance->inner;
        }

        copies.push_back (copy);
    }

    std::vector<const LV2_Feature*> list;

    for (const auto& copy : copies)
        list.push_back (&copy);

    list.push_back (nullptr);

    const auto* client = ysmer_framework_lv2ui_descriptor (0);
    auto* ui = client->instantiate (client, pluginUri, bundlePath, write, controller, widget, list.data());

    if (ui != nullptr && instance != nullptr && instance->processor != nullptr)
    {
        const auto* touch = static_cast<const LV2UI_Touch*> (lv2_features_data (features, LV2_UI__touch));
        uiPortWriters().push_back (std::make_unique<UiPortWriter> (ui, *instance, write, controller, touch));
    }

    return ui;
}

void cleanupUi (LV2UI_Handle ui)
{
    auto& writers = uiPortWriters();
    const auto closed = std::stable_partition (writers.begin(), writers.end(),
                                               [ui] (const auto& writer) { return writer->ui != ui; });

    for (auto it = closed; it != writers.end(); ++it)
        UiPortWriter::close (std::move (*it));

    writers.erase (closed, writers.end());
    ysmer_framework_lv2ui_descriptor (0)->cleanup (ui);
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
        copy.cleanup = cleanupUi;
        return copy;
    }();

    return &descriptor;
}
