// The description cache's files on Linux (POSIX): stat and readdir for the stamp, a file
// opened exclusively and renamed for the write.
#include "DescriptionCacheFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace ysmer
{
namespace
{
juce::int64 nanoseconds (const struct timespec& time)
{
    return (juce::int64) time.tv_sec * 1000000000 + (juce::int64) time.tv_nsec;
}
} // namespace

void addToStamp (const std::string& path, BundleStamp& stamp, int depth)
{
    struct stat status;
    if (::stat (path.c_str(), &status) != 0)
        return;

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
                addToStamp (path + "/" + name, stamp, depth + 1);
        }
        ::closedir (folder);
    }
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
