#pragma once

#include <cstddef>

// The typeface every text of the editor is drawn in: the framework's serialised
// typeface stream, zlib-compressed, built into the module.
namespace ysmer
{
struct EmbeddedData
{
    const unsigned char* data;
    std::size_t numBytes;
};

EmbeddedData embeddedTypeface() noexcept;
} // namespace ysmer
