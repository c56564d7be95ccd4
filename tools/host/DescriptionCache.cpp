#include "DescriptionCache.h"

#include "YsmerKestraneXmlGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace ysmer
{
namespace
{
constexpr const char* entryTag = "KESTRANE_PLUGIN_DESCRIPTION";
constexpr int entryFormat = 1;

// A cache file larger than this, or with more elements or entities, is not one of ours (an
// entry is two elements of about 1 kB); the framework's parser only sees one that fits.
constexpr ysmer::XmlLimits entryLimits { 64 * 1024, 16, 64 };

juce::int64 nanoseconds (const struct timespec& time)
{
    return (juce::int64) time.tv_sec * 1000000000 + (juce::int64) time.tv_nsec;
}

// The walk over a bundle's files for its stamp: bounded in entries and depth, following a link
// only where it leads to a place inside the bundle (a link to /proc or to the root is stamped as
// the link itself).
struct StampWalk
{
    std::string root; // the bundle's real path, links resolved, without a trailing slash
    const std::function<bool()>& stopRequested;
    BundleStamp& stamp;
    int entries = 0;

    bool inside (const std::string& realPath) const
    {
        return realPath == root || (realPath.size() > root.size() && realPath.compare (0, root.size(), root) == 0 &&
                                    realPath[root.size()] == '/');
    }

    bool exhausted()
    {
        return ++entries > maxStampEntries || (stopRequested && stopRequested());
    }

    void add (const std::string& path, int depth)
    {
        if (exhausted())
            return;

        struct stat status;
        if (::lstat (path.c_str(), &status) != 0)
            return;

        if (S_ISLNK (status.st_mode))
        {
            char* resolved = ::realpath (path.c_str(), nullptr);
            const bool followed = resolved != nullptr && inside (resolved) && ::stat (path.c_str(), &status) == 0;
            std::free (resolved);
            if (!followed)
            {
                stamp.newestModificationNs = std::max (stamp.newestModificationNs, nanoseconds (status.st_mtim));
                return;
            }
        }

        stamp.newestModificationNs = std::max (stamp.newestModificationNs, nanoseconds (status.st_mtim));

        if (!S_ISDIR (status.st_mode))
        {
            stamp.totalBytes += (juce::int64) status.st_size;
            return;
        }

        if (depth >= 16) // a link that loops back into the bundle
            return;

        if (auto* folder = ::opendir (path.c_str()))
        {
            while (const auto* entry = ::readdir (folder))
            {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    add (path + "/" + name, depth + 1);
                if (entries > maxStampEntries)
                    break;
            }
            ::closedir (folder);
        }
    }
};

// The descriptions this process has read, as the framework's XML text of each (a text keeps no
// framework objects alive until the process's static objects are destroyed).
struct Remembered
{
    BundleStamp stamp;
    juce::String xml;
};

std::mutex rememberedLock;

std::map<juce::String, Remembered>& remembered()
{
    static std::map<juce::String, Remembered> descriptions;
    return descriptions;
}

std::optional<juce::PluginDescription> descriptionFromXml (const juce::XmlElement* xml)
{
    juce::PluginDescription description;
    if (xml == nullptr || !description.loadFromXml (*xml))
        return std::nullopt;
    return description;
}
} // namespace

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

    // The bundle itself is followed wherever it is linked from: its build is what counts.
    char* resolved = ::realpath (stamp.path.toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return stamp;
    StampWalk walk{ resolved, stopRequested, stamp };
    std::free (resolved);
    walk.add (walk.root, 0);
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
        xml = found->second.xml;
    }
    return descriptionFromXml (juce::parseXML (xml).get());
}

void rememberDescription (const BundleStamp& stamp, const juce::PluginDescription& description)
{
    auto xml = description.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    const std::lock_guard<std::mutex> lock (rememberedLock);
    remembered()[stamp.path] = { stamp, std::move (xml) };
}

void forgetDescription (const BundleStamp& stamp)
{
    const std::lock_guard<std::mutex> lock (rememberedLock);
    const auto found = remembered().find (stamp.path);
    if (found != remembered().end() && found->second.stamp == stamp)
        remembered().erase (found);
}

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
    if (size <= 0 || size > entryLimits.maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) ||
        !isSafeToParse (static_cast<const char*> (bytes.getData()), (int) bytes.getSize(), entryLimits))
        return std::nullopt;

    const auto entry =
        juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
    if (entry == nullptr || !entry->hasTagName (entryTag) ||
        entry->getIntAttribute ("format") != entryFormat ||
        entry->getStringAttribute ("bundle") != stamp.path ||
        entry->getStringAttribute ("modifiedNs").getLargeIntValue() != stamp.newestModificationNs ||
        entry->getStringAttribute ("bytes").getLargeIntValue() != stamp.totalBytes)
        return std::nullopt;

    auto description = descriptionFromXml (entry->getChildByName ("PLUGIN"));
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
    entry.setAttribute ("modifiedNs", juce::String (stamp.newestModificationNs));
    entry.setAttribute ("bytes", juce::String (stamp.totalBytes));
    entry.addChildElement (description.createXml().release());
    const auto text = entry.toString().toStdString();

    const auto target = cachedDescriptionFile (folder, stamp.path);
    // Unique beside the target: other processes may write the same entry at the same moment.
    const auto temporary =
        target
            .getSiblingFile ("." + target.getFileName() + "." + juce::String ((int) ::getpid()) + "-" +
                             juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp")
            .getFullPathName()
            .toStdString();

    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    size_t written = 0;
    while (written < text.size())
    {
        const auto n = ::write (fd, text.data() + written, text.size() - written);
        if (n <= 0)
            break;
        written += (size_t) n;
    }

    const bool complete = ::close (fd) == 0 && written == text.size();
    if (!complete || std::rename (temporary.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }
    return true;
}
} // namespace ysmer
