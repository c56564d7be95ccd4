#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

// The plug-in's description (name, vendor, version, class id, buses) as the framework's VST3
// host reads it from a bundle, kept instead of read again: reading it makes a whole plug-in
// instance. Kept for the rest of the process, and, where a caller names a folder, in a small
// file there for later processes. Either is used only for the very build it was read from.
namespace ysmer
{
// One build of a bundle: its path, the newest modification time of anything in it (in
// nanoseconds) and the size of all its files together. A rebuilt or recopied bundle differs.
struct BundleStamp
{
    juce::String path;
    juce::int64 newestModificationNs = 0;
    juce::int64 totalBytes = 0;

    bool operator== (const BundleStamp& other) const
    {
        return path == other.path && newestModificationNs == other.newestModificationNs &&
               totalBytes == other.totalBytes;
    }
};

// Why `bundle` cannot be a VST3 bundle, before anything in it is read: empty when it is a folder
// named *.vst3 that holds a Contents folder. A tool checks this first, so that a wrong --plugin
// (a home folder, the root) is named at once instead of being searched.
juce::String bundleProblem (const juce::File& bundle);

// The stamp of the bundle's files. The bundle itself may be a link (a build linked into ~/.vst3);
// inside it, a link is followed only to a place within the bundle, and the walk counts at most
// maxStampEntries entries, 16 folders deep, so that it ends quickly whatever the bundle holds.
// `stopRequested`, when given, is asked between entries and ends the walk early (the stamp is
// then incomplete, which only costs the cache).
constexpr int maxStampEntries = 20000;
BundleStamp stampOf (const juce::File& bundle, const std::function<bool()>& stopRequested = {});

// This process's descriptions, safe from any thread.
std::optional<juce::PluginDescription> rememberedDescription (const BundleStamp& stamp);
void rememberDescription (const BundleStamp& stamp, const juce::PluginDescription& description);
void forgetDescription (const BundleStamp& stamp);

// The file in `folder` that holds the description of the bundle at `bundlePath` (named after
// the path alone, so naming it needs no stamp).
juce::File cachedDescriptionFile (const juce::File& folder, const juce::String& bundlePath);

// The description kept in `folder` for exactly this stamp; nothing when the file is missing,
// unreadable, not a description or of another build.
std::optional<juce::PluginDescription> readCachedDescription (const juce::File& folder,
                                                              const BundleStamp& stamp);

// Keeps the description in `folder` (created if need be), written beside its file and renamed
// over it, so a reader sees the old file or the new one, never a part. False when it could not
// be written; nothing is left behind then.
bool writeCachedDescription (const juce::File& folder, const BundleStamp& stamp,
                             const juce::PluginDescription& description);
} // namespace ysmer
