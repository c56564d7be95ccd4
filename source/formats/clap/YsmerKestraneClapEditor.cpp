// The editor in the host's window: the gui extension.

#include "YsmerKestraneClapPlugin.h"

namespace ysmer::clap
{
const void* Editor::extension (const char*) noexcept
{
    return nullptr;
}
} // namespace ysmer::clap
