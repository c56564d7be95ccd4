// Windows: the module through LoadLibrary; the window events through the thread's message pump.

#include "ClapTestHost.h"

#include <windows.h>

namespace ysmer::clap_test
{
// Loads the module and finds its symbols through the Win32 loader, reports no ready descriptors,
// and empties the calling thread's message queue without waiting.
void* openModule (const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryA (path.c_str());

    if (module == nullptr)
        error = "LoadLibrary failed for " + path + " (error " + std::to_string (GetLastError()) + ")";

    return (void*) module;
}

void* moduleSymbol (void* module, const char* name)
{
    return (void*) GetProcAddress ((HMODULE) module, name);
}

std::vector<int> readableFds (const std::vector<int>&)
{
    return {};
}

void dispatchPlatformEvents()
{
    MSG message;

    // The null window takes messages for whichever window this thread owns, and the loop ends once
    // the queue is empty.
    while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageA (&message);
    }
}
} // namespace ysmer::clap_test
