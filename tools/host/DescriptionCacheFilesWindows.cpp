// The description cache's files on Windows, through the framework's file functions
// (modification times in milliseconds there).
#include "DescriptionCacheFiles.h"

namespace ysmer
{
void addToStamp (const std::string& path, BundleStamp& stamp, int depth)
{
    const juce::File file (juce::String::fromUTF8 (path.c_str()));
    if (!file.exists())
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
        addToStamp (child.getFullPathName().toStdString(), stamp, depth + 1);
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
