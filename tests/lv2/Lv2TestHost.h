#pragma once

// A small LV2 host on Debian's lilv: loads the plug-in from LV2_PATH, provides the features
// the framework's LV2 client requires (URID map and unmap, options with the block lengths,
// bounded block length), sets parameters as hosts do (their control ports, or patch:Set messages
// on the control atom port as older sessions did), runs audio and saves and restores the state
// through lilv, port values included.
// Free of the framework, so what it shows is what any lilv-based host gets; its header shows
// no lilv or LV2 type, so that code built with the framework's own copies of the LV2 headers
// can use it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ysmer::lv2test
{
inline constexpr const char* pluginUri = "https://ysmer-dsp.example/plugins/YsmerKestrane";

// The plug-in's parameters in index order: their names are also their LV2 identifiers.
inline const std::vector<std::string>& parameterNames()
{
    static const std::vector<std::string> names = { "wetDry",   "shift",  "delay",   "sync",
                                                    "feedback", "lowCut", "highCut", "stereo" };
    return names;
}

// What the description says about one port.
struct PortDescription
{
    int index = -1;
    std::string symbol, name, unit;
    std::vector<std::string> types, properties;
    float minimum = 0, maximum = 0, defaultValue = 0;
    std::vector<std::pair<float, std::string>> scalePoints; // value and label, by value
};

// What the description says about the plug-in.
struct PluginDescription
{
    std::string name, author, revision;
    int minorVersion = -1, microVersion = -1;
    std::vector<std::string> writable, readable; // parameter URIs
    std::vector<std::string> uiUris, uiClasses;
    std::vector<std::string> classes; // rdf:type, every one the description gives
    bool uiInPluginBinary = false;
};

// One lilv world with the URID tables and the host features; owns no instance.
class Lv2World
{
public:
    Lv2World();
    ~Lv2World();
    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

    // False when LV2_PATH does not lead to the plug-in.
    bool foundPlugin() const;

    PluginDescription describePlugin() const;
    // The port with this symbol; index -1 if there is none.
    PortDescription describePort (const std::string& symbol) const;
    int numPorts() const;
    // Every port, by index.
    std::vector<PortDescription> describePorts() const;

    uint32_t map (const std::string& uri);
    const char* unmap (uint32_t urid) const;

    // The presets the bundle describes for the plug-in (pset:Preset), as hosts' preset menus find
    // them: address and label, in lilv's order.
    std::vector<std::pair<std::string, std::string>> presets() const;

    struct Private;
    Private& internals() { return *d; }

private:
    std::unique_ptr<Private> d;
};

// One plug-in instance, activated, with every port connected.
class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, double sampleRateHz, int maxBlockSize);
    ~Lv2Instance();
    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    bool isValid() const;

    // Sets a parameter by its normalised value, through its control port (in the port's unit,
    // by the plug-in's port mapping); it reaches the plug-in with the next block.
    void setParameter (const std::string& name, float normalised);
    // Sets a parameter's control port to a value in the port's unit, and reads it back.
    void setPortValue (const std::string& symbol, float value);
    float portValue (const std::string& symbol) const;
    // Leaves the parameters' control ports unconnected (before the first run), as a host that
    // does not connect every control port does.
    void disconnectParameterPorts();
    // Queues a patch:Set of a parameter's former patch property (normalised), as sessions made
    // before the control ports set it; it reaches the plug-in with the next block.
    void sendPatchSet (const std::string& name, float normalised);

    // The parameter port values the last preset or state restore handed over, by symbol, and the
    // symbols of those it refused: this host takes a restored port value only as a 32-bit
    // atom:Float, as some hosts do.
    const std::map<std::string, float>& restoredPortValues() const;
    const std::vector<std::string>& refusedPortValues() const;

    // Runs `numSamples` (at most the block size) from the inputs into the outputs. A mono
    // source is given as the same pointer twice, as mono hosts feed a stereo-input plug-in.
    void run (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples);

    // The audio ports as a host connects them, in the description's order (0 left input,
    // 1 right input, 2 left output, 3 right output); null leaves a port unconnected. Connects
    // at once, whether or not the instance has run; runConnected then runs with them as they are.
    void connectAudioPort (int which, float* data);
    void runConnected (int numSamples);

    // Disconnects the control output port, as a host that reads nothing back may leave it.
    void disconnectControlOutput();

    // Queues a request for every parameter's value (patch:Get without a property), as a host's
    // generic controls ask when they open; it reaches the plug-in with the next block.
    void requestParameterValues();

    // The parameter values (patch:Set messages) in the control output of the last block,
    // parameter name to value.
    std::map<std::string, float> reportedParameterValues() const;

    // Runs a whole signal block by block; returns left and right.
    std::pair<std::vector<float>, std::vector<float>>
    process (const std::vector<float>& left, const std::vector<float>& right, int blockSize);

    // The plug-in's own state (the state extension's save), property by property: key URI
    // to value bytes.
    std::map<std::string, std::string> savedProperties();

    // lilv's state of this instance, saved into `directory` as state.ttl; the file's path.
    std::string saveStateToDirectory (const std::string& directory);
    // Restores a state file written by saveStateToDirectory; false if lilv cannot read it.
    // Without `portValues` only the plug-in's own state is restored, as a host that keeps no
    // port values does; the ports keep theirs.
    bool restoreStateFromFile (const std::string& path, bool portValues = true);

    // Applies a preset of the bundle by its address, as hosts apply one: lilv reads it from the
    // description and restores it into the instance; false if lilv finds or reads none.
    bool applyPreset (const std::string& presetUri);

    // The value the plug-in last wrote to its latency port.
    float latencySamples() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
} // namespace ysmer::lv2test
