// Linux: the module through dlopen; ready descriptors through poll.

#include "ClapTestHost.h"

#include <dlfcn.h>
#include <poll.h>

namespace ysmer::clap_test
{
void* openModule (const std::string& path, std::string& error)
{
    void* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        error = dlerror();

    return module;
}

void* moduleSymbol (void* module, const char* name)
{
    return dlsym (module, name);
}

std::vector<int> readableFds (const std::vector<int>& fds)
{
    std::vector<pollfd> watched;

    for (const int fd : fds)
        watched.push_back ({ fd, POLLIN, 0 });

    std::vector<int> ready;

    if (!watched.empty() && poll (watched.data(), (nfds_t) watched.size(), 0) > 0)
        for (const auto& entry : watched)
            if ((entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                ready.push_back (entry.fd);

    return ready;
}

// The plug-in's X connection is one of its descriptors: nothing more to run here.
void dispatchPlatformEvents() {}
} // namespace ysmer::clap_test
