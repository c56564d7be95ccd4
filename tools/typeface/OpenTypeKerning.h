#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace kestrane
{
// The pair kerning of an OpenType or TrueType font as its GPOS table gives it to the "kern" feature
// (pair adjustment lookups, formats 1 and 2, also behind extension lookups). The framework reads
// kerning through FreeType's kern-table interface only, which leaves out fonts whose kerning is in
// GPOS alone. Amounts are in font units; fonts without the tables give no pairs.
class OpenTypeKerning
{
public:
    explicit OpenTypeKerning (const juce::MemoryBlock& fontFile);

    // The horizontal adjustment between two characters, in font units (negative: closer).
    int kerning (juce::juce_wchar first, juce::juce_wchar second) const;

    // The font's height in font units, ascender to descender of its horizontal header, which is the
    // unit the framework scales glyphs by; 0 when the font has no such header.
    int heightInFontUnits() const noexcept { return height; }

private:
    struct Table
    {
        std::size_t offset = 0, length = 0;
    };

    std::uint16_t u16 (std::size_t offset) const;
    std::int16_t s16 (std::size_t offset) const { return (std::int16_t) u16 (offset); }
    std::uint32_t u32 (std::size_t offset) const;

    Table findTable (const char* tag) const;
    int glyphOf (juce::juce_wchar character) const;
    int coverageIndex (std::size_t coverage, int glyph) const;
    int glyphClass (std::size_t classDef, int glyph) const;
    bool pairAdjustment (std::size_t subtable, int first, int second, int& amount) const;

    const juce::MemoryBlock& data;
    std::size_t characterMap = 0;           // format 4 subtable of the Unicode character map, 0 if none
    std::vector<std::size_t> pairSubtables; // grouped by lookup, a 0 entry ends each lookup
    int height = 0;
};
} // namespace kestrane
