// The description cache's files on Windows, through the framework's file functions
// (modification times in milliseconds there).
#include "DescriptionCacheFiles.h"

namespace ysmer
{
namespace
{
// Windows bundles hold no links worth following: the framework's own walk, bounded as on Linux.
void addToStamp (const juce::File& file, BundleStamp& stamp, int depth, int& entries,
                 const std::function<bool()>& stopRequested)
{
    if (++entries > maxStampEntries || (stopRequested && stopRequested()) || !file.exists())
        return;

    stamp.newestModificationNs =
        std::max (stamp.newestModificationNs, file.getLastModificationTime().toMilliseconds() * 1000000);

    if (!file.isDirectory())
    {
        stamp.totalBytes += file.getSize();
        return;
    }

    if (depth >= 16)
        return;

    for (const auto& child :
         file.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
    {
        addToStamp (child, stamp, depth + 1, entries, stopRequested);
        if (entries > maxStampEntries)
            break;
    }
}
} // namespace

void addBundleToStamp (BundleStamp& stamp, const std::function<bool()>& stopRequested)
{
    int entries = 0;
    addToStamp (juce::File (stamp.path), stamp, 0, entries, stopRequested);
}

bool writeFileWhole (const juce::File& target, const std::string& text)
{
    // The framework's temporary file lies beside the target, under a name of its own, and
    // replaces the target by a move.
    juce::TemporaryFile temporary (target);
    if (!temporary.getFile().replaceWithData (text.data(), text.size()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace ysmer
