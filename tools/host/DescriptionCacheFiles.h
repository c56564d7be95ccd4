#pragma once

#include "DescriptionCache.h"

#include <string>

// The file-system side of the description cache, one layer per platform
// (DescriptionCacheFilesPosix.cpp, DescriptionCacheFilesWindows.cpp).
namespace ysmer
{
// Adds what lies under `path` (its own status included) to the stamp: the newest modification
// time and the sizes of the files. Symbolic links are followed, so a bundle linked into the
// user's plug-in folder is stamped by the build it points at; `depth` counts the folders
// walked, so a link that loops back into the bundle ends the walk.
void addToStamp (const std::string& path, BundleStamp& stamp, int depth);

// Writes `text` beside `target` and renames it over it, so a reader sees the old file or the
// new one, never a part. False when it could not be written; nothing is left behind then.
bool writeFileWhole (const juce::File& target, const std::string& text);
} // namespace ysmer
