#pragma once

// The reference count of each of the VST3 layer's own objects (its factory and its edit
// controller): it starts at the one reference its maker hands out, and the object deletes itself
// at the last release.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.h>
#pragma GCC diagnostic pop

#include <atomic>

namespace ysmer::vst3
{
template <typename Self>
struct References
{
    std::atomic<Steinberg::uint32> count{ 1 };

    Steinberg::uint32 add() { return ++count; }

    Steinberg::uint32 release (Self* self)
    {
        const auto left = --count;

        if (left == 0)
            delete self;

        return left;
    }
};
} // namespace ysmer::vst3
