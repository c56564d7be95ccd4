/*
 * Turns a choice of places on disk into a prepared plug-in instance, then gives access to its
 * parameters and preset data. A load passes through bundle check, stamp, kept description or scan,
 * instance, bus layout and preparation, in that order. When it cannot go on it sets the error and
 * returns without an instance, so callers test the instance first. The parameter and preset
 * functions keep no state between calls.
 */
#include "HostedPlugin.h"

#include "DescriptionCache.h"

namespace ysmer
{
juce::File installedBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3")
        .getChildFile ("YsmerKestrane.vst3");
}

juce::File systemBundle()
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KESTRANE_SYSTEM_VST3_DIR", {});
    // An unset variable reads as an empty string, which is not absolute, so it takes the default
    // as a relative path does.
    return juce::File (juce::File::isAbsolutePath (folder) ? folder : "/usr/lib/vst3")
        .getChildFile ("YsmerKestrane.vst3");
}

juce::File chooseBundle (const juce::File& userBundle, const juce::File& systemBundle,
                         const juce::File& buildTreeBundle)
{
    if (userBundle.exists())
        return userBundle;

    if (systemBundle.exists())
        return systemBundle;

    if (buildTreeBundle.exists())
        return buildTreeBundle;

    // Nothing installed anywhere: the error then names the place a user installs into.
    return userBundle;
}

juce::File defaultBundle (const juce::String& buildTreeBundle)
{
    // Only a tool that still lies in its build tree falls back on that tree's bundle: the
    // packaged tool never depends on what happens to be left on the machine it was built on.
    juce::File built;
#ifdef KESTRANE_BUILD_TREE
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The executable may lie at any depth below the build tree. Otherwise `built` stays an empty
    // File, which does not exist, so chooseBundle passes over it.
    if (buildTreeBundle.isNotEmpty() && executable.isAChildOf (juce::File (KESTRANE_BUILD_TREE)))
        built = juce::File (buildTreeBundle);
#else
    juce::ignoreUnused (buildTreeBundle);
#endif

    return chooseBundle (installedBundle(), systemBundle(), built);
}

juce::File moduleToScan (const juce::File& bundle)
{
    const bool windows = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
    // X.vst3 becomes X.vst3/Contents/x86_64-win/X.vst3; a bundle that is itself a single file is
    // returned unchanged.
    if (windows && bundle.isDirectory())
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    return bundle;
}

namespace
{
bool isThisPlugin (const juce::PluginDescription& description)
{
    return description.name == "YsmerKestrane" && description.manufacturerName == "Ysmer DSP, LLC";
}
} // namespace

HostedPlugin loadHostedPlugin (const juce::File& bundle, double sampleRateHz, int blockSize,
                               int numInputChannels, juce::String& error,
                               const juce::File& descriptionCacheFolder,
                               const std::function<bool()>& stopRequested)
{
    HostedPlugin hosted;

    if (error = bundleProblem (bundle); error.isNotEmpty())
        return hosted;

    juce::VST3PluginFormat format;
    // Taken before the description is read: if the bundle is rebuilt meanwhile, what is read is
    // kept under the older stamp, which the new files no longer match.
    const auto stamp = stampOf (bundle, stopRequested);

    // A stop during the check leaves the stamp cut short: nothing is loaded, and nothing is kept
    // under a stamp that names no build.
    if (stopRequested && stopRequested())
    {
        error = "interrupted";
        return hosted;
    }

    const bool cacheFolderGiven = descriptionCacheFolder != juce::File();

    // A kept description of this build, if it still names this plug-in.
    auto kept = rememberedDescription (stamp);
    auto source = DescriptionSource::earlierLoad;
    // The folder is tried only when this process remembers nothing for the stamp. A miss leaves
    // `kept` empty, and the source set here is then unused.
    if (!kept && cacheFolderGiven)
    {
        kept = readCachedDescription (descriptionCacheFolder, stamp);
        source = DescriptionSource::cacheFile;
    }

    if (kept && isThisPlugin (*kept))
    {
        hosted.instance = format.createInstanceFromDescription (*kept, sampleRateHz, blockSize, error);
        if (hosted.instance != nullptr)
        {
            hosted.description = *kept;
            hosted.descriptionSource = source;
            hosted.descriptionCached = source == DescriptionSource::cacheFile;
        }
        else
        {
            // The scan below starts afresh: the entry that made no instance is dropped from
            // memory, and its error must not pass for the scan's.
            forgetDescription (stamp);
            error.clear();
        }
    }

    if (hosted.instance == nullptr)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, moduleToScan (bundle).getFullPathName());

        if (types.isEmpty())
        {
            error = "not a loadable VST3 bundle: " + bundle.getFullPathName();
            return hosted;
        }

        const auto* found = types.getFirst();

        if (!isThisPlugin (*found))
        {
            error = "not the YsmerKestrane plug-in (found \"" + found->name + "\" by \"" +
                    found->manufacturerName + "\"): " + bundle.getFullPathName();
            return hosted;
        }

        // Copied, because `types` deletes its descriptions at the end of this block.
        hosted.description = *found;
        hosted.descriptionSource = DescriptionSource::scanned;
        hosted.instance =
            format.createInstanceFromDescription (hosted.description, sampleRateHz, blockSize, error);

        if (hosted.instance == nullptr)
        {
            if (error.isEmpty())
                error = "the plug-in failed to load: " + bundle.getFullPathName();
            return hosted;
        }

        // Written only after the description has made an instance. A failed write leaves
        // descriptionCached false and does not fail the load.
        if (cacheFolderGiven)
            hosted.descriptionCached =
                writeCachedDescription (descriptionCacheFolder, stamp, hosted.description);
    }

    // Both ways meet here, so a description from the cache folder also serves later loads in this
    // process, even if the layout is refused below.
    rememberDescription (stamp, hosted.description);

    // Starts from the current layout so that buses after the first keep theirs. An input count of
    // 1 asks for mono, any other for stereo.
    auto layout = hosted.instance->getBusesLayout();

    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) =
            numInputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    if (!hosted.instance->setBusesLayout (layout))
    {
        error = "the plug-in refused a " + juce::String (numInputChannels) + "-in / 2-out layout";
        hosted.instance.reset();
        return hosted;
    }

    hosted.instance->setRateAndBufferSizeDetails (sampleRateHz, blockSize);
    hosted.instance->prepareToPlay (sampleRateHz, blockSize);
    return hosted;
}

juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    // Null when there is no bypass, and then every parameter passes. Positions close up: with the
    // bypass at index 2 of four, position 2 of the result holds the parameter of index 3. The
    // pointers stay the instance's own.
    auto* bypass = instance.getBypassParameter();

    for (auto* parameter : instance.getParameters())
        if (parameter != bypass)
            result.add (parameter);

    return result;
}

namespace
{
// Reaches the framework's VST3 preset support of a hosted instance.
struct Vst3PresetAccess : juce::ExtensionsVisitor
{
    // Chooses the direction: when set, the visit loads this borrowed block; when null, it saves.
    // An instance that is no VST3 client never reaches visitVST3Client, so `saved` stays empty and
    // `loaded` false.
    const juce::MemoryBlock* toLoad = nullptr;
    juce::MemoryBlock saved;
    bool loaded = false;

    void visitVST3Client (const VST3Client& client) override
    {
        if (toLoad != nullptr)
            loaded = client.setPreset (*toLoad);
        else
            saved = client.getPreset();
    }
};
} // namespace

juce::MemoryBlock vst3PresetOf (juce::AudioPluginInstance& instance)
{
    Vst3PresetAccess access;
    instance.getExtensions (access);
    return access.saved;
}

bool loadVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& presetFile)
{
    Vst3PresetAccess access;
    access.toLoad = &presetFile;
    instance.getExtensions (access);
    return access.loaded;
}
} // namespace ysmer
