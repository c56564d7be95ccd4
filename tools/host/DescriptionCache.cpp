/*
 * Keeps plug-in descriptions so that a bundle already examined need not be examined again, in two
 * separate stores: a map in this process and one XML file per bundle in a folder. Both are looked
 * up by the bundle's path and answer only when the rest of the stamp matches too, so a changed
 * bundle reads as a miss. Callers take a stamp first and pass it to the reads and writes. Neither
 * store fills or consults the other; that order is left to the caller.
 */
#include "DescriptionCache.h"

#include "DescriptionCacheFiles.h"
#include "YsmerKestraneXmlGuard.h"

#include <map>
#include <mutex>

namespace ysmer
{
namespace
{
constexpr const char* entryTag = "KESTRANE_PLUGIN_DESCRIPTION";
// Written into each file and compared on reading, so raising it turns all older files into misses.
constexpr int entryFormat = 1;

// A cache file larger than this, or with more elements or entities, is not one of ours (an
// entry is two elements of about 1 kB); the framework's parser only sees one that fits.
constexpr ysmer::XmlLimits entryLimits { 64 * 1024, 16, 64 };

// The descriptions this process has read, as the framework's XML text of each (a text keeps no
// framework objects alive until the process's static objects are destroyed).
struct Remembered
{
    BundleStamp stamp;
    juce::String xml;
};

// Held around each use of the map, including for as long as an iterator or reference into it is in
// use.
std::mutex rememberedLock;

std::map<juce::String, Remembered>& remembered()
{
    static std::map<juce::String, Remembered> descriptions;
    return descriptions;
}

// Accepts null, so the result of a failed parse or a missing child element can be passed straight
// in and comes out as nullopt.
std::optional<juce::PluginDescription> descriptionFromXml (const juce::XmlElement* xml)
{
    juce::PluginDescription description;
    if (xml == nullptr || !description.loadFromXml (*xml))
        return std::nullopt;
    return description;
}
} // namespace

// An empty text means no problem was found. Only the outer shape is checked, and nothing in the
// bundle is loaded.
juce::String bundleProblem (const juce::File& bundle)
{
    const auto name = bundle.getFullPathName();
    if (!bundle.exists())
        return "plug-in bundle not found: " + name;
    if (!bundle.isDirectory() || !bundle.hasFileExtension (".vst3"))
        return "not a VST3 bundle (a folder named NAME.vst3): " + name;
    if (!bundle.getChildFile ("Contents").isDirectory())
        return "not a VST3 bundle (it holds no Contents folder): " + name;
    return {};
}

BundleStamp stampOf (const juce::File& bundle, const std::function<bool()>& stopRequested)
{
    BundleStamp stamp;
    stamp.path = bundle.getFullPathName();
    addBundleToStamp (stamp, stopRequested);
    return stamp;
}

std::optional<juce::PluginDescription> rememberedDescription (const BundleStamp& stamp)
{
    juce::String xml;
    {
        const std::lock_guard<std::mutex> lock (rememberedLock);
        const auto found = remembered().find (stamp.path);
        if (found == remembered().end() || !(found->second.stamp == stamp))
            return std::nullopt;
        // The text is copied out so that parsing happens after the lock is released and other
        // threads do not wait for it.
        xml = found->second.xml;
    }
    return descriptionFromXml (juce::parseXML (xml).get());
}

void rememberDescription (const BundleStamp& stamp, const juce::PluginDescription& description)
{
    auto xml = description.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    const std::lock_guard<std::mutex> lock (rememberedLock);
    // One entry per path: a description under a newer stamp replaces the older one.
    remembered()[stamp.path] = { stamp, std::move (xml) };
}

void forgetDescription (const BundleStamp& stamp)
{
    const std::lock_guard<std::mutex> lock (rememberedLock);
    const auto found = remembered().find (stamp.path);
    // The stamp is compared as well, so a caller holding an outdated stamp does not erase what was
    // remembered since for the changed bundle.
    if (found != remembered().end() && found->second.stamp == stamp)
        remembered().erase (found);
}

// Hashing gives a short name free of path separators. Two paths with the same hash would share one
// file: the last written stays, and the other path reads a miss.
juce::File cachedDescriptionFile (const juce::File& folder, const juce::String& bundlePath)
{
    // The path itself is kept inside and checked on reading.
    return folder.getChildFile ("vst3-" + juce::String::toHexString (bundlePath.hashCode64()) + ".xml");
}

std::optional<juce::PluginDescription> readCachedDescription (const juce::File& folder,
                                                              const BundleStamp& stamp)
{
    const auto file = cachedDescriptionFile (folder, stamp.path);
    const auto size = file.getSize();
    // A missing file has size 0 and ends here as an empty one does. The size is checked before
    // loading, so an oversized file is never read into memory.
    if (size <= 0 || size > entryLimits.maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) ||
        !isSafeToParse (static_cast<const char*> (bytes.getData()), (int) bytes.getSize(), entryLimits))
        return std::nullopt;

    const auto entry =
        juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
    // An absent attribute reads as empty or 0, so an incomplete entry fails these comparisons like
    // an outdated one.
    if (entry == nullptr || !entry->hasTagName (entryTag) ||
        entry->getIntAttribute ("format") != entryFormat ||
        entry->getStringAttribute ("bundle") != stamp.path ||
        entry->getStringAttribute ("modifiedNs").getLargeIntValue() != stamp.newestModificationNs ||
        entry->getStringAttribute ("bytes").getLargeIntValue() != stamp.totalBytes)
        return std::nullopt;

    auto description = descriptionFromXml (entry->getChildByName ("PLUGIN"));
    // The inner description names its bundle too, and must agree with the path the entry was found
    // under.
    if (description && description->fileOrIdentifier != stamp.path)
        return std::nullopt;
    return description;
}

bool writeCachedDescription (const juce::File& folder, const BundleStamp& stamp,
                             const juce::PluginDescription& description)
{
    if (!folder.createDirectory().wasOk())
        return false;

    juce::XmlElement entry (entryTag);
    entry.setAttribute ("format", entryFormat);
    entry.setAttribute ("bundle", stamp.path);
    // Stored as text because the count needs 64 bits: a signed 32-bit number of nanoseconds
    // overflows after about 2.1 seconds. The reader turns it back with getLargeIntValue.
    entry.setAttribute ("modifiedNs", juce::String (stamp.newestModificationNs));
    entry.setAttribute ("bytes", juce::String (stamp.totalBytes));
    // The entry takes ownership of the child element, hence the release.
    entry.addChildElement (description.createXml().release());
    const auto text = entry.toString().toStdString();

    return writeFileWhole (cachedDescriptionFile (folder, stamp.path), text);
}
} // namespace ysmer
