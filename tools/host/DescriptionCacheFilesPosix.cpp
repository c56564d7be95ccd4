// The description cache's files on Linux (POSIX): stat and readdir for the stamp, a file
// opened exclusively and renamed for the write.
#include "DescriptionCacheFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ysmer
{
namespace
{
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

} // namespace

void addBundleToStamp (BundleStamp& stamp, const std::function<bool()>& stopRequested)
{
    char* resolved = ::realpath (stamp.path.toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return;
    StampWalk walk{ resolved, stopRequested, stamp };
    std::free (resolved);
    walk.add (walk.root, 0);
}

bool writeFileWhole (const juce::File& target, const std::string& text)
{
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
