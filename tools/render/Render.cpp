// Owns where the tool finds things (the default bundle, the description cache's folder, an older
// install), the folders it creates, and the stop signal every render loop watches.
#include "Render.h"

#include "Console.h"
#include "HostedPlugin.h"
#include "RenderSupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kestrane
{
std::atomic<int> stopSignal{ 0 };

juce::File defaultBundle()
{
#ifdef KESTRANE_BUILD_TREE_BUNDLE
    return ysmer::defaultBundle (KESTRANE_BUILD_TREE_BUNDLE);
#else
    return ysmer::defaultBundle ({});
#endif
}

juce::File descriptionCacheFolder()
{
    // A relative XDG_CACHE_HOME is to be ignored, as if it were not set.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto base =
        juce::File::isAbsolutePath (xdg)
            ? juce::File (xdg)
            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return base.getChildFile ("kestrane-render");
}

std::string olderInstallWarning (const juce::File& bundle)
{
#ifdef KESTRANE_BUILD_TREE_BUNDLE
    const juce::File built (KESTRANE_BUILD_TREE_BUNDLE);
    if (bundle != ysmer::installedBundle() || !built.exists() || built == bundle)
        return {};

    // The newest file of each bundle: its library, or whatever was copied last. Links inside a
    // bundle are not followed, so a link out of it costs nothing.
    auto newest = [] (const juce::File& folder)
    {
        juce::Time latest;
        for (const auto& file :
             folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            latest = std::max (latest, file.getLastModificationTime());
        return latest;
    };

    const auto installedTime = newest (bundle);
    const auto builtTime = newest (built);
    if (installedTime < builtTime)
        return path (bundle) + " (built " + installedTime.toString (true, true, false).toStdString() +
               ") is older than the build in " + path (built) + " (" +
               builtTime.toString (true, true, false).toStdString() +
               "); install it (target YsmerKestraneInstallVst3) or pass --plugin";
#else
    juce::ignoreUnused (bundle);
#endif
    return {};
}
void prepareOutputFolder (const juce::File& folder, const std::string& argument)
{
    if (folder.isDirectory())
        return;

    if (folder.exists())
        throw ToolError (argument + " " + path (folder) + ": is a file, not a folder");

    if (!folder.getParentDirectory().isDirectory())
        throw ToolError (argument + " " + path (folder) + ": its folder " +
                                path (folder.getParentDirectory()) +
                                " does not exist (only the last folder of the path is created)");

    // Not createDirectory(), which would also make every missing folder above it.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0 && !folder.isDirectory())
        throw ToolError (argument + " " + path (folder) + ": cannot create the folder (" +
                                std::strerror (errno) + ")");

    console::note ("created the folder " + path (folder));
}
} // namespace kestrane
