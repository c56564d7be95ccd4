#pragma once

#include "DescriptionCache.h"

#include <functional>
#include <string>

// The file-system side of the description cache, one layer per platform
// (DescriptionCacheFilesPosix.cpp, DescriptionCacheFilesWindows.cpp).
namespace ysmer
{
// Adds what lies under the bundle `stamp.path` (its own status included) to the stamp: the
// newest modification time and the sizes of the files. The bundle itself is followed wherever it
// is linked from (its build is what counts), links inside it only where they stay inside it; the
// walk ends after maxStampEntries entries, 16 folders deep, or when `stopRequested` says so.
void addBundleToStamp (BundleStamp& stamp, const std::function<bool()>& stopRequested);

// Writes `text` beside `target` and renames it over it, so a reader sees the old file or the
// new one, never a part. False when it could not be written; nothing is left behind then.
bool writeFileWhole (const juce::File& target, const std::string& text);
} // namespace ysmer
