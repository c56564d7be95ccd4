/*
 * Hosts one LV2 plug-in through lilv, so tests can read its description, run it on audio buffers
 * and save or restore its state. The world object owns the lilv world and the URI/URID tables, and
 * an instance keeps a reference into them, so the world has to outlive its instances. An instance
 * connects its control ports to its own float array; setters write there and the plug-in reads the
 * values at the next run. Patch messages travel separately: they are queued, written into the
 * control input buffer by the next run, and the replies are read back from the control output
 * buffer. State goes through lilv with two callbacks that read and write the same float array.
 */
#include "Lv2TestHost.h"

#include "YPlug_KestranePorts.h"

#include <lilv/lilv.h>
// The atom headers' iteration macros put a declaration in parentheses, which C++ compilers warn of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ysmer::lv2test
{
namespace
{
// Turns a port symbol into the index that lilv's connect call takes. A missing symbol throws, so a
// renamed port stops the test at once instead of leaving a port unconnected. The node is needed
// for the lookup alone; the port belongs to the plug-in and is not freed.
uint32_t portIndex (const LilvPlugin* plugin, LilvWorld* world, const char* symbol)
{
    LilvNode* node = lilv_new_string (world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
    lilv_node_free (node);

    if (port == nullptr)
        throw std::runtime_error (std::string ("the plug-in has no port ") + symbol);

    return lilv_port_get_index (plugin, port);
}
} // namespace

// The lilv handles and feature data that the world and its instances share. Its address is handed
// to the plug-in as the map and unmap handle, so it has to stay in one place; the world holds it
// by pointer for that.
struct Lv2World::Private
{
    LilvWorld* lilvWorld = nullptr;
    const LilvPlugin* lilvPlugin = nullptr;

    // The two tables are inverses: a URID is the position of its URI in `urisByUrid`. Entries are
    // added in `map` to both together and not removed, so a URID keeps its meaning for the world's
    // whole life.
    std::map<std::string, LV2_URID> uridsByUri;
    std::vector<std::string> urisByUrid;
    LV2_URID_Map mapData{};
    LV2_URID_Unmap unmapData{};

    // The options array holds the addresses of these values, not copies, so they are members
    // rather than locals of `features`.
    int32_t maxBlock = 0, minBlock = 1, sequenceSize = 65536;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> featureList;

    // Returns the known URID or hands out the next free position. With slot 0 taken by the
    // constructor, the first URI mapped gets 1, the second 2, and mapping the first again gives 1.
    LV2_URID map (const std::string& uri)
    {
        const auto found = uridsByUri.find (uri);

        if (found != uridsByUri.end())
            return found->second;

        const auto urid = static_cast<LV2_URID> (urisByUrid.size());
        urisByUrid.push_back (uri);
        uridsByUri.emplace (uri, urid);
        return urid;
    }

    const char* unmap (LV2_URID urid) const
    {
        // Null for 0, which stands for no URI, and for a number not yet handed out; callers have
        // to check.
        return urid > 0 && urid < urisByUrid.size() ? urisByUrid[urid].c_str() : nullptr;
    }

    // A static function because LV2 takes a plain C function pointer; the handle carries the
    // object, as set in the constructor.
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* text)
    {
        return static_cast<Private*> (handle)->map (text);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<Private*> (handle)->unmap (urid);
    }

    PortDescription describe (const LilvPort* port) const;

    // The null-terminated feature list for an instance with this block size and rate.
    const LV2_Feature* const* features (int maxBlockSize, double sampleRateHz);

    // The caller owns the node and frees it with `lilv_node_free`.
    LilvNode* uri (const std::string& text) const { return lilv_new_uri (lilvWorld, text.c_str()); }

    // Every object of `predicate` on `subject`, as text.
    std::vector<std::string> objects (const LilvNode* subject, const char* predicate) const
    {
        // No match gives an empty vector: lilv's iteration and free functions accept the null
        // collection it returns then. The texts are copied because the nodes are freed before
        // returning.
        LilvNode* p = uri (predicate);
        LilvNodes* nodes = lilv_world_find_nodes (lilvWorld, subject, p, nullptr);
        std::vector<std::string> result;
        LILV_FOREACH (nodes, i, nodes)
        {
            result.emplace_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));
        }
        lilv_nodes_free (nodes);
        lilv_node_free (p);
        return result;
    }

    // The first object's text, or an empty string if there is none; lilv's order decides which is
    // first where there are several.
    std::string text (const LilvNode* subject, const char* predicate) const
    {
        const auto all = objects (subject, predicate);
        return all.empty() ? std::string() : all.front();
    }

    // Not-a-number marks a value that is absent or not numeric, so it can't be mistaken for a real
    // 0. Integer literals are accepted and converted.
    float number (const LilvNode* subject, const char* predicate) const
    {
        LilvNode* p = uri (predicate);
        LilvNode* value = lilv_world_get (lilvWorld, subject, p, nullptr);
        float result = std::nanf ("");

        if (value != nullptr && (lilv_node_is_float (value) || lilv_node_is_int (value)))
            result = lilv_node_as_float (value);

        lilv_node_free (value);
        lilv_node_free (p);
        return result;
    }
};

Lv2World::Lv2World()
    : d (std::make_unique<Private>())
{
    d->urisByUrid.emplace_back(); // URID 0 means "none"
    // Both structures carry the address of the heap object, which moving the owning pointer would
    // not change.
    d->mapData = { d.get(), Private::mapCallback };
    d->unmapData = { d.get(), Private::unmapCallback };

    d->lilvWorld = lilv_world_new();
    lilv_world_load_all (d->lilvWorld); // LV2_PATH

    LilvNode* uri = lilv_new_uri (d->lilvWorld, pluginUri);
    // The result belongs to the lilv world and is null if the plug-in was not found, which
    // `foundPlugin` reports. The constructor itself doesn't fail then, so tests check before going
    // on.
    d->lilvPlugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (d->lilvWorld), uri);
    lilv_node_free (uri);
}

Lv2World::~Lv2World()
{
    // This also releases the plug-in description that `lilvPlugin` points to.
    lilv_world_free (d->lilvWorld);
}

bool Lv2World::foundPlugin() const
{
    return d->lilvPlugin != nullptr;
}

uint32_t Lv2World::map (const std::string& uri)
{
    return d->map (uri);
}

const char* Lv2World::unmap (uint32_t urid) const
{
    return d->unmap (urid);
}

// Gathers the plug-in's metadata from the loaded Turtle data without instantiating it. If the
// plug-in was not found, the description keeps its default values.
PluginDescription Lv2World::describePlugin() const
{
    PluginDescription description;
    const LilvPlugin* plugin = d->lilvPlugin;

    if (plugin == nullptr)
        return description;

    // For lilv getters that pass ownership of the node to the caller: copies the text, then frees
    // the node. A missing node gives an empty string.
    const auto takeString = [] (LilvNode* node)
    {
        std::string result = node != nullptr ? lilv_node_as_string (node) : "";
        lilv_node_free (node);
        return result;
    };

    description.name = takeString (lilv_plugin_get_name (plugin));
    description.author = takeString (lilv_plugin_get_author_name (plugin));

    const LilvNode* subject = lilv_plugin_get_uri (plugin);
    description.minorVersion = static_cast<int> (d->number (subject, LILV_NS_LV2 "minorVersion"));
    description.microVersion = static_cast<int> (d->number (subject, LILV_NS_LV2 "microVersion"));
    description.writable = d->objects (subject, "http://lv2plug.in/ns/ext/patch#writable");
    description.readable = d->objects (subject, "http://lv2plug.in/ns/ext/patch#readable");
    description.classes = d->objects (subject, LILV_NS_RDF "type");

    // The revision is not on the plug-in but one step further, on the release node the plug-in
    // points to, so it takes two lookups. Without a release the field stays as it was.
    LilvNode* releasePredicate = d->uri ("http://usefulinc.com/ns/doap#release");
    LilvNode* release = lilv_world_get (d->lilvWorld, subject, releasePredicate, nullptr);

    if (release != nullptr)
        description.revision = d->text (release, "http://usefulinc.com/ns/doap#revision");

    lilv_node_free (release);
    lilv_node_free (releasePredicate);

    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    // Starts true if there is at least one UI, and the loop then requires each UI's binary to be
    // the plug-in's own library. With two UIs, one of them in another file, the result is false;
    // with no UI it is false as well.
    description.uiInPluginBinary = lilv_uis_size (uis) > 0;
    LILV_FOREACH (uis, i, uis)
    {
        const LilvUI* ui = lilv_uis_get (uis, i);
        // The URI and class nodes belong to the UI collection, so they are copied as text here and
        // released with the collection below.
        description.uiUris.emplace_back (lilv_node_as_uri (lilv_ui_get_uri (ui)));
        const LilvNodes* classes = lilv_ui_get_classes (ui);
        LILV_FOREACH (nodes, c, classes)
        {
            description.uiClasses.emplace_back (lilv_node_as_uri (lilv_nodes_get (classes, c)));
        }
        description.uiInPluginBinary =
            description.uiInPluginBinary &&
            std::strcmp (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)),
                         lilv_node_as_uri (lilv_plugin_get_library_uri (plugin))) == 0;
    }
    lilv_uis_free (uis);
    return description;
}

// An unknown symbol, or a world without the plug-in, leads to a null port and so to a default
// description. The instance's constructor recognises that case by a negative index.
PortDescription Lv2World::describePort (const std::string& symbol) const
{
    const LilvPlugin* plugin = d->lilvPlugin;
    LilvNode* symbolNode = lilv_new_string (d->lilvWorld, symbol.c_str());
    const LilvPort* port = plugin != nullptr ? lilv_plugin_get_port_by_symbol (plugin, symbolNode) : nullptr;
    lilv_node_free (symbolNode);
    return d->describe (port);
}

std::vector<PortDescription> Lv2World::describePorts() const
{
    std::vector<PortDescription> ports;

    // `numPorts` is 0 without a plug-in, so the loop doesn't reach lilv with a null one.
    for (uint32_t i = 0; i < (uint32_t) numPorts(); ++i)
        ports.push_back (d->describe (lilv_plugin_get_port_by_index (d->lilvPlugin, i)));

    return ports;
}

// Copies what lilv knows of one port into plain values. Ownership differs from getter to getter:
// the symbol and the classes belong to the port and must not be freed, while the name, properties,
// range, units and scale points are the caller's.
PortDescription Lv2World::Private::describe (const LilvPort* port) const
{
    PortDescription description;
    const LilvPlugin* plugin = lilvPlugin;

    if (port == nullptr)
        return description;

    description.index = static_cast<int> (lilv_port_get_index (plugin, port));
    description.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
    LilvNode* name = lilv_port_get_name (plugin, port);
    description.name = name != nullptr ? lilv_node_as_string (name) : "";
    lilv_node_free (name);

    const auto uris = [] (const LilvNodes* nodes)
    {
        std::vector<std::string> result;
        LILV_FOREACH (nodes, i, nodes)
        {
            result.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
        }
        return result;
    };

    description.types = uris (lilv_port_get_classes (plugin, port));
    LilvNodes* properties = lilv_port_get_properties (plugin, port);
    description.properties = uris (properties);
    lilv_nodes_free (properties);

    // lilv leaves a node null where the port declares no such value, and the description then
    // holds not-a-number for it. An audio port, for example, normally ends up with three of them.
    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
    const auto number = [] (LilvNode* node) { return node != nullptr ? lilv_node_as_float (node) : std::nanf (""); };
    description.defaultValue = number (defaultValue);
    description.minimum = number (minimum);
    description.maximum = number (maximum);
    lilv_node_free (defaultValue);
    lilv_node_free (minimum);
    lilv_node_free (maximum);

    LilvNode* unitPredicate = uri ("http://lv2plug.in/ns/extensions/units#unit");
    LilvNodes* units = lilv_port_get_value (plugin, port, unitPredicate);
    if (units != nullptr && lilv_nodes_size (units) > 0)
        description.unit = lilv_node_as_uri (lilv_nodes_get_first (units));
    lilv_nodes_free (units);
    lilv_node_free (unitPredicate);

    LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
    LILV_FOREACH (scale_points, i, points)
    {
        const LilvScalePoint* point = lilv_scale_points_get (points, i);
        description.scalePoints.emplace_back (lilv_node_as_float (lilv_scale_point_get_value (point)),
                                              lilv_node_as_string (lilv_scale_point_get_label (point)));
    }
    lilv_scale_points_free (points);
    // Sorts by value, then by label, so that tests can compare the list without depending on the
    // order lilv returns.
    std::sort (description.scalePoints.begin(), description.scalePoints.end());
    return description;
}

int Lv2World::numPorts() const
{
    return d->lilvPlugin != nullptr ? static_cast<int> (lilv_plugin_get_num_ports (d->lilvPlugin)) : 0;
}

// Fills the members and returns a pointer into them. Each call overwrites what the last one wrote,
// so the list describes the instance being created at that moment.
const LV2_Feature* const* Lv2World::Private::features (int maxBlockSize, double sampleRateHz)
{
    maxBlock = maxBlockSize;
    sampleRate = static_cast<float> (sampleRateHz);

    const LV2_URID intType = map (LV2_ATOM__Int), floatType = map (LV2_ATOM__Float);
    // Each entry gives the address of its value. The nominal length is the maximum one, and the
    // all-zero entry ends the array, as LV2 requires since no count is passed.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType,
          &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    mapFeature = { LV2_URID__map, &mapData };
    unmapFeature = { LV2_URID__unmap, &unmapData };
    // Taken after the assignment above, which may move the vector's storage.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    return featureList.data();
}

// Everything one running plug-in is connected to. The plug-in keeps the raw addresses of the
// ports' floats and buffers, so these members must not move or be resized while it is connected.
struct Lv2Instance::Private
{
    Private (Lv2World::Private& world, int maxBlockSize)
        : host (world)
        , blockSize (maxBlockSize)
        , silence (static_cast<size_t> (maxBlockSize), 0.0f)
    {
    }

    // The callbacks lilv uses to read port values for a saved state and to deliver them on a
    // restore; `userData` is this object.
    static const void* portValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size,
                              uint32_t type);

    Lv2World::Private& host;
    const int blockSize;
    LilvInstance* instance = nullptr;

    uint32_t inLeftPort = 0, inRightPort = 0, outLeftPort = 0, outRightPort = 0;
    uint32_t controlInPort = 0, controlOutPort = 0, latencyPort = 0, freeWheelingPort = 0;

    // The parameters' control ports, by parameter index, and their values.
    uint32_t parameterPorts[YPlug_KestranePorts::numPorts]{};
    // In the ports' units, not normalised. The control ports are connected to these floats, so a
    // write here is what the plug-in reads at its next run.
    float parameterValues[YPlug_KestranePorts::numPorts]{};

    std::vector<uint64_t> controlIn, controlOut; // 8-byte aligned atom buffers
    // The property's URID and the normalised value of each patch:Set waiting for the next run.
    std::vector<std::pair<LV2_URID, float>> pending;
    bool pendingGet = false, controlOutConnected = true;
    LV2_Atom_Forge forge{};
    float latency = 0.0f, freeWheeling = 0.0f;
    std::vector<float> silence;
    // What the latest restore delivered: the accepted parameter values by symbol, and the symbols
    // whose values had another type than a 32-bit float.
    std::map<std::string, float> restored;
    std::vector<std::string> refused;
};

// Without the plug-in, or if instantiation fails, the constructor returns early and `isValid` is
// false. A missing port throws instead; all ports are looked up before the plug-in is
// instantiated, so nothing of it has to be released then.
Lv2Instance::Lv2Instance (Lv2World& world, double sampleRateHz, int maxBlockSize)
    : d (std::make_unique<Private> (world.internals(), maxBlockSize))
{
    auto& host = d->host;
    const LilvPlugin* plugin = host.lilvPlugin;

    if (plugin == nullptr)
        return;

    LilvWorld* w = host.lilvWorld;
    auto& p = *d;
    p.inLeftPort = portIndex (plugin, w, "audio_in_1");
    p.inRightPort = portIndex (plugin, w, "audio_in_2");
    p.outLeftPort = portIndex (plugin, w, "audio_out_1");
    p.outRightPort = portIndex (plugin, w, "audio_out_2");
    p.controlInPort = portIndex (plugin, w, "in");
    p.controlOutPort = portIndex (plugin, w, "out");
    p.latencyPort = portIndex (plugin, w, "latency");
    p.freeWheelingPort = portIndex (plugin, w, "freeWheeling");

    for (int i = 0; i < YPlug_KestranePorts::numPorts; ++i)
    {
        const auto port = world.describePort (parameterNames()[static_cast<size_t> (i)]);

        if (port.index < 0)
            throw std::runtime_error ("the plug-in has no port " + parameterNames()[static_cast<size_t> (i)]);

        p.parameterPorts[i] = static_cast<uint32_t> (port.index);
        // The port starts at the default its description declares, as in a host that has not moved
        // it.
        p.parameterValues[i] = port.defaultValue;
    }

    p.instance = lilv_plugin_instantiate (plugin, sampleRateHz, host.features (maxBlockSize, sampleRateHz));

    if (p.instance == nullptr)
        return;

    // 8192 words of 8 bytes are 65536 bytes, the sequence size announced in the options. Sized
    // before the ports are connected, because resizing later would leave the plug-in with old
    // addresses.
    p.controlIn.assign (8192, 0);
    p.controlOut.assign (8192, 0);
    lv2_atom_forge_init (&p.forge, &host.mapData);

    // These connections last until a test removes them. The audio ports are not connected here;
    // `run` or `connectAudioPort` does that.
    lilv_instance_connect_port (p.instance, p.controlInPort, p.controlIn.data());
    lilv_instance_connect_port (p.instance, p.controlOutPort, p.controlOut.data());
    lilv_instance_connect_port (p.instance, p.latencyPort, &p.latency);
    lilv_instance_connect_port (p.instance, p.freeWheelingPort, &p.freeWheeling);

    for (int i = 0; i < YPlug_KestranePorts::numPorts; ++i)
        lilv_instance_connect_port (p.instance, p.parameterPorts[i], &p.parameterValues[i]);

    lilv_instance_activate (p.instance);
}

Lv2Instance::~Lv2Instance()
{
    if (d->instance != nullptr)
    {
        // LV2 requires an activated instance to be deactivated before it is freed. The buffers in
        // `d` are released after this body, so they outlive the plug-in.
        lilv_instance_deactivate (d->instance);
        lilv_instance_free (d->instance);
    }
}

bool Lv2Instance::isValid() const
{
    return d->instance != nullptr;
}

const std::map<std::string, float>& Lv2Instance::restoredPortValues() const
{
    return d->restored;
}

const std::vector<std::string>& Lv2Instance::refusedPortValues() const
{
    return d->refused;
}

float Lv2Instance::latencySamples() const
{
    return d->latency;
}

namespace
{
// The position in `parameterNames()` is used as the index into the port arrays and the mapping
// functions, so both have to keep the same order. An unknown name throws rather than giving an
// index past the end.
int parameterIndex (const std::string& name)
{
    const auto& names = parameterNames();
    const auto found = std::find (names.begin(), names.end(), name);

    if (found == names.end())
        throw std::runtime_error ("no parameter " + name);

    return static_cast<int> (found - names.begin());
}
} // namespace

// Converts to the port's units first: for parameter 0, a normalised 0.25 is stored as 25. The
// plug-in hears of it at the next run.
void Lv2Instance::setParameter (const std::string& name, float normalised)
{
    const int index = parameterIndex (name);
    d->parameterValues[index] = YPlug_KestranePorts::PortValueFromNormalised (index, normalised);
}

// Stores the value as it is, with no conversion or clamping, so a test can also send values
// outside the port's range.
void Lv2Instance::setPortValue (const std::string& symbol, float value)
{
    d->parameterValues[parameterIndex (symbol)] = value;
}

// The host's side of the port, which need not be the setting the plug-in holds, for example after
// a restore of its state alone.
float Lv2Instance::portValue (const std::string& symbol) const
{
    return d->parameterValues[parameterIndex (symbol)];
}

// After this, `setParameter` and `setPortValue` still change the array, but the plug-in no longer
// has its address. The instance has to be valid.
void Lv2Instance::disconnectParameterPorts()
{
    for (const auto port : d->parameterPorts)
        lilv_instance_connect_port (d->instance, port, nullptr);
}

// Queues the change as a message on the property instead of writing the port, so `portValue` stays
// as it was. The value goes out normalised, and the name is not checked against the parameter
// list.
void Lv2Instance::sendPatchSet (const std::string& name, float normalised)
{
    d->pending.emplace_back (d->host.map (std::string (pluginUri) + ":" + name), normalised);
}

void Lv2Instance::run (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                       int numSamples)
{
    auto& p = *d;
    const auto& silence = p.silence;
    // The cast is needed because the connect call takes a non-const pointer for inputs and outputs
    // alike.
    connectAudioPort (0, const_cast<float*> (inLeft != nullptr ? inLeft : silence.data()));
    connectAudioPort (1, const_cast<float*> (inRight != nullptr ? inRight : silence.data()));
    connectAudioPort (2, outLeft);
    connectAudioPort (3, outRight);
    runConnected (numSamples);
}

// `which` counts left in, right in, left out, right out from 0 to 3. Tests can call this and
// `runConnected` directly to choose when and in which order buffers change; `run` reconnects all
// four each time.
void Lv2Instance::connectAudioPort (int which, float* data)
{
    const uint32_t ports[] = { d->inLeftPort, d->inRightPort, d->outLeftPort, d->outRightPort };
    lilv_instance_connect_port (d->instance, ports[which], data);
}

void Lv2Instance::disconnectControlOutput()
{
    // The flag makes `reportedParameterValues` return nothing from now on, since the buffer no
    // longer receives the plug-in's output.
    d->controlOutConnected = false;
    lilv_instance_connect_port (d->instance, d->controlOutPort, nullptr);
}

void Lv2Instance::requestParameterValues()
{
    // Sends one patch:Get with the next run, which clears the flag; the answers can be read after
    // the plug-in has written them.
    d->pendingGet = true;
}

// Reads the patch:Set messages of the latest run out of the control output buffer. The next run
// reuses the buffer, so call this before running again.
std::map<std::string, float> Lv2Instance::reportedParameterValues() const
{
    std::map<std::string, float> values;
    auto& host = d->host;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (d->controlOut.data());

    // `runConnected` marks the buffer as a chunk beforehand, so it is a sequence only if the
    // plug-in wrote one. Before the first run the type is 0, which also gives an empty map.
    if (!d->controlOutConnected || sequence->atom.type != host.map (LV2_ATOM__Sequence))
        return values;

    const std::string prefix = std::string (pluginUri) + ":";

    for (auto* event = lv2_atom_sequence_begin (&sequence->body);
         !lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        if (event->body.type != host.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != host.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The closing 0 ends the list of keys. A key that is not found leaves its pointer
        // untouched, so both start as null and are checked next.
        lv2_atom_object_get (object, host.map (LV2_PATCH__property), &property, host.map (LV2_PATCH__value),
                             &value, 0);

        if (property == nullptr || value == nullptr || property->type != host.map (LV2_ATOM__URID) ||
            value->type != host.map (LV2_ATOM__Float))
            continue;

        const char* uri = host.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

        // `rfind` from position 0 tests for the prefix at the start. The plug-in's URI followed by
        // ":feedback" is stored as "feedback"; other properties are skipped, and a later message
        // for the same name replaces the earlier value.
        if (uri != nullptr && std::string (uri).rfind (prefix, 0) == 0)
            values[std::string (uri).substr (prefix.size())] =
                reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }

    return values;
}

// Runs one block with the audio ports as they stand, so all four must have been connected before.
// Queued messages are sent once: the queue is empty afterwards.
void Lv2Instance::runConnected (int numSamples)
{
    auto& p = *d;
    auto& host = p.host;
    auto& forge = p.forge;
    auto& controlIn = p.controlIn;
    auto& controlOut = p.controlOut;
    auto& pending = p.pending;
    auto* instance = p.instance;
    // The control input: a sequence with one patch:Set per queued change, at frame 0.
    const size_t capacity = controlIn.size() * sizeof (uint64_t);
    // Starts again at the front of the buffer, overwriting the last block's events. Without queued
    // messages the plug-in still gets a valid, empty sequence.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), capacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    const LV2_URID patchSet = host.map (LV2_PATCH__Set), patchProperty = host.map (LV2_PATCH__property),
                   patchValue = host.map (LV2_PATCH__value);

    for (const auto& [property, value] : pending)
    {
        // In a sequence each event is a time stamp followed by its atom, so this has to come
        // before the object.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        // Closes the object before the next event starts; frames are closed in the reverse order
        // of opening, the sequence last.
        lv2_atom_forge_pop (&forge, &object);
    }

    // Placed after the queued changes: all carry frame 0, and a plug-in reading in order meets the
    // new values before the request for them. Naming no property, it asks for all of them.
    if (p.pendingGet)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, host.map (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &object);
        p.pendingGet = false;
    }

    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();

    // The control output: an empty chunk of the buffer's capacity for the plug-in to fill.
    auto* out = reinterpret_cast<LV2_Atom*> (controlOut.data());
    // The size leaves out the 8-byte atom header: 65536 - 8 = 65528. It is set again for each
    // block because the plug-in replaces it with the size of what it wrote.
    out->size = static_cast<uint32_t> (controlOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
    out->type = host.map (LV2_ATOM__Chunk);

    lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
}

// Runs the whole signal in blocks, the last one shorter if need be: 48000 samples in blocks of 512
// are 93 full blocks and one of 384. `block` must be positive and within the instance's maximum,
// and `right` at least as long as `left`.
std::pair<std::vector<float>, std::vector<float>>
Lv2Instance::process (const std::vector<float>& left, const std::vector<float>& right, int block)
{
    const size_t n = left.size();
    std::vector<float> outLeft (n), outRight (n);
    const bool mono = &left == &right;

    for (size_t start = 0; start < n; start += static_cast<size_t> (block))
    {
        const int count = static_cast<int> (std::min (n - start, static_cast<size_t> (block)));
        run (left.data() + start, mono ? left.data() + start : right.data() + start, outLeft.data() + start,
             outRight.data() + start, count);
    }

    return { std::move (outLeft), std::move (outRight) };
}

// Calls the plug-in's state interface directly, without lilv's file format in between, so tests
// see the exact bytes stored under each key. A plug-in without the interface gives an empty map.
std::map<std::string, std::string> Lv2Instance::savedProperties()
{
    std::map<std::string, std::string> properties;
    auto* instance = d->instance;
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr || state->save == nullptr)
        return properties;

    // The callback must be a plain function pointer and so can't capture anything; this carries
    // what it needs through the handle.
    struct Store
    {
        Lv2World::Private* world;
        std::map<std::string, std::string>* properties;
    } store{ &d->host, &properties };

    const auto storeFunction = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                   uint32_t, uint32_t) -> LV2_State_Status
    {
        auto* s = static_cast<Store*> (handle);
        const char* uri = s->world->unmap (key);
        (*s->properties)[uri != nullptr ? uri : ""] = std::string (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    };

    // The save function calls back before it returns, so `store` may live on the stack.
    state->save (lilv_instance_get_handle (instance), storeFunction, &store,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return properties;
}

// Looks a symbol up for lilv and returns the address of the float, with its size and type. An
// unknown symbol gives null, size 0 and type 0.
const void* Lv2Instance::Private::portValue (const char* symbol, void* userData, uint32_t* size,
                                             uint32_t* type)
{
    auto* self = static_cast<Lv2Instance::Private*> (userData);
    *size = sizeof (float);
    *type = self->host.map (LV2_ATOM__Float);

    if (std::strcmp (symbol, "freeWheeling") == 0)
        return &self->freeWheeling;

    for (int i = 0; i < YPlug_KestranePorts::numPorts; ++i)
        if (parameterNames()[static_cast<size_t> (i)] == symbol)
            return &self->parameterValues[i];

    *size = 0;
    *type = 0;
    return nullptr;
}

// Takes 32-bit floats alone, without converting other types: a double or an integer leaves the
// port unchanged and is noted in `refused`.
void Lv2Instance::Private::setPortValue (const char* symbol, void* userData, const void* value, uint32_t size,
                                         uint32_t type)
{
    auto* self = static_cast<Lv2Instance::Private*> (userData);

    if (size != sizeof (float) || type != self->host.map (LV2_ATOM__Float))
    {
        self->refused.emplace_back (symbol);
        return;
    }

    // Set but not entered in `restored`, which therefore holds parameters alone and can be
    // compared with their number.
    if (std::strcmp (symbol, "freeWheeling") == 0)
        std::memcpy (&self->freeWheeling, value, sizeof (float));

    for (int i = 0; i < YPlug_KestranePorts::numPorts; ++i)
        if (parameterNames()[static_cast<size_t> (i)] == symbol)
        {
            std::memcpy (&self->parameterValues[i], value, sizeof (float));
            self->restored[symbol] = self->parameterValues[i];
        }
}

// Takes a snapshot of the plug-in's state and the port values, then writes it into the directory.
// Returns the file's path, or an empty string if either step fails.
std::string Lv2Instance::saveStateToDirectory (const std::string& directory)
{
    auto& host = d->host;
    LilvState* state = lilv_state_new_from_instance (host.lilvPlugin, d->instance, &host.mapData, nullptr,
                                                     nullptr, nullptr, nullptr, Private::portValue, d.get(),
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);

    if (state == nullptr)
        return {};

    const int status = lilv_state_save (host.lilvWorld, &host.mapData, &host.unmapData, state, nullptr,
                                        directory.c_str(), "state.ttl");
    lilv_state_free (state);
    return status == 0 ? directory + "/state.ttl" : std::string();
}

// With `portValues` false lilv gets no callback, so the plug-in's own state is restored while the
// host's ports stay as they are. True means that the file was read; values turned down are found
// in `refusedPortValues`.
bool Lv2Instance::restoreStateFromFile (const std::string& path, bool portValues)
{
    auto& host = d->host;
    LilvState* state = lilv_state_new_from_file (host.lilvWorld, &host.mapData, nullptr, path.c_str());

    if (state == nullptr)
        return false;

    // Cleared after the file has loaded, so a failed load keeps the records of the restore before.
    d->restored.clear();
    d->refused.clear();
    lilv_state_restore (state, d->instance, portValues ? Private::setPortValue : nullptr, d.get(), 0,
                        nullptr);
    lilv_state_free (state);
    return true;
}

std::vector<std::pair<std::string, std::string>> Lv2World::presets() const
{
    std::vector<std::pair<std::string, std::string>> result;
    LilvWorld* world = d->lilvWorld;
    LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    LilvNodes* related = lilv_plugin_get_related (d->lilvPlugin, presetClass);

    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        // A preset's label is usually in a file of its own, which the bundle's manifest merely
        // points to; without loading it the lookup below could find no name.
        lilv_world_load_resource (world, preset);
        LilvNode* name = lilv_world_get (world, preset, label, nullptr);
        result.emplace_back (lilv_node_as_uri (preset), name != nullptr ? lilv_node_as_string (name) : "");
        lilv_node_free (name);
    }

    lilv_nodes_free (related);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    return result;
}

// Loads the preset itself, so `presets` need not have been called first. Port values pass through
// the same callback as a restored file's, and the same two records describe the outcome. Returns
// false, changing nothing in the instance, if lilv finds no state under the URI.
bool Lv2Instance::applyPreset (const std::string& presetUri)
{
    auto& host = d->host;
    LilvNode* preset = lilv_new_uri (host.lilvWorld, presetUri.c_str());
    lilv_world_load_resource (host.lilvWorld, preset);
    LilvState* state = lilv_state_new_from_world (host.lilvWorld, &host.mapData, preset);
    lilv_node_free (preset);

    if (state == nullptr)
        return false;

    d->restored.clear();
    d->refused.clear();
    lilv_state_restore (state, d->instance, Private::setPortValue, d.get(), 0, nullptr);
    lilv_state_free (state);
    return true;
}
} // namespace ysmer::lv2test
