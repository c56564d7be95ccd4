/*
 * Reads horizontal pair kerning from the GPOS table of a font held in memory. The constructor
 * walks the table directory once and keeps offsets only: one character map and, in lookup order,
 * the pair subtables of the "kern" features, with a 0 closing each lookup's group. A query then
 * turns both characters into glyphs and decodes the values from the font data afresh. Numbers are
 * read through u16(), which throws past the end of the data, so a damaged font can raise an
 * exception from a query as well as from the constructor.
 */
#include "OpenTypeKerning.h"

#include <stdexcept>

namespace kestrane
{
namespace
{
// Value record fields before the horizontal advance (x and y placement), and the record's size.
std::size_t advanceOffset (std::uint16_t valueFormat)
{
    // Each field takes two bytes: format 0x0004 gives 0, 0x0005 gives 2 and 0x0007 gives 4.
    return 2u * (std::size_t) ((valueFormat & 1u) + ((valueFormat >> 1) & 1u));
}

std::size_t valueRecordSize (std::uint16_t valueFormat)
{
    std::size_t size = 0;

    for (auto bits = valueFormat; bits != 0; bits = (std::uint16_t) (bits >> 1))
        size += 2u * (bits & 1u);

    return size;
}

constexpr std::uint16_t xAdvanceBit = 0x0004;
} // namespace

// An early return leaves the subtable list empty, and kerning() then answers 0 for every pair.
OpenTypeKerning::OpenTypeKerning (const juce::MemoryBlock& fontFile)
    : data (fontFile)
{
    if (data.getSize() < 12)
        return;

    // Ascender minus descender; the descender is normally negative, so 800 and -200 give 1000.
    // Done before the GPOS checks, so the height is there even for a font without kerning.
    if (const auto hhea = findTable ("hhea"); hhea.length >= 8)
        height = s16 (hhea.offset + 4) - s16 (hhea.offset + 6);

    if (const auto cmap = findTable ("cmap"); cmap.length >= 4)
    {
        const auto numEncodings = u16 (cmap.offset + 2);

        // Offset 0 is the file header and can't be a map, so 0 serves as "none found yet" and the
        // first usable map wins.
        for (std::size_t i = 0; i < numEncodings && characterMap == 0; ++i)
        {
            const auto record = cmap.offset + 4 + 8 * i;
            const auto platform = u16 (record), encoding = u16 (record + 2);
            const auto subtable = cmap.offset + u32 (record + 4);

            if ((platform == 0 || (platform == 3 && encoding == 1)) && u16 (subtable) == 4)
                characterMap = subtable;
        }
    }

    const auto gpos = findTable ("GPOS");

    if (gpos.length < 10 || characterMap == 0)
        return;

    // Offsets inside GPOS count from the start of the structure that holds them, not from the
    // start of the file; hence the base added at each step below.
    const auto featureList = gpos.offset + u16 (gpos.offset + 6);
    const auto lookupList = gpos.offset + u16 (gpos.offset + 8);

    // Every lookup of every "kern" feature, whatever the script, each once, in lookup order.
    std::vector<bool> kernLookups (u16 (lookupList), false);

    for (std::size_t i = 0; i < u16 (featureList); ++i)
    {
        const auto record = featureList + 2 + 6 * i;

        if (juce::String (static_cast<const char*> (data.getData()) + record, 4) != "kern")
            continue;

        const auto feature = featureList + u16 (record + 4);

        for (std::size_t k = 0; k < u16 (feature + 2); ++k)
            if (const auto index = u16 (feature + 4 + 2 * k); index < kernLookups.size())
                kernLookups[index] = true;
    }

    for (std::size_t i = 0; i < kernLookups.size(); ++i)
    {
        if (!kernLookups[i])
            continue;

        const auto lookup = lookupList + u16 (lookupList + 2 + 2 * i);
        const auto type = u16 (lookup);

        for (std::size_t k = 0; k < u16 (lookup + 4); ++k)
        {
            auto subtable = lookup + u16 (lookup + 6 + 2 * k);

            // An extension of any other kind falls through to the type test and is skipped.
            if (type == 9 && u16 (subtable + 2) == 2) // extension: the real subtable lies further on
                subtable += u32 (subtable + 4);
            else if (type != 2)
                continue;

            pairSubtables.push_back (subtable);
        }

        // Without this mark kerning() would take the next lookup's subtables for alternatives of
        // this one instead of adding them.
        pairSubtables.push_back (0);
    }
}

// The result is in font units, and 0 if either character has no glyph.
int OpenTypeKerning::kerning (juce::juce_wchar first, juce::juce_wchar second) const
{
    const auto firstGlyph = glyphOf (first), secondGlyph = glyphOf (second);

    if (firstGlyph == 0 || secondGlyph == 0)
        return 0;

    // Within a lookup the first subtable that knows the pair decides; the lookups add up.
    int total = 0;
    bool lookupDone = false;

    for (auto subtable : pairSubtables)
    {
        if (subtable == 0)
        {
            lookupDone = false;
            continue;
        }

        int amount = 0;

        // A match of 0 also closes the lookup. If two subtables of one lookup hold -40 and -20,
        // only -40 counts; a second lookup with -10 makes the total -50.
        if (!lookupDone && pairAdjustment (subtable, firstGlyph, secondGlyph, amount))
        {
            total += amount;
            lookupDone = true;
        }
    }

    return total;
}

// Big-endian whatever the host: bytes 0x01 0xF4 give 500.
std::uint16_t OpenTypeKerning::u16 (std::size_t offset) const
{
    if (offset + 2 > data.getSize())
        throw std::runtime_error ("font file: a table reaches past the end of the file");

    const auto* bytes = static_cast<const std::uint8_t*> (data.getData()) + offset;
    return (std::uint16_t) ((bytes[0] << 8) | bytes[1]);
}

std::uint32_t OpenTypeKerning::u32 (std::size_t offset) const
{
    return ((std::uint32_t) u16 (offset) << 16) | u16 (offset + 2);
}

// A missing table comes back with length 0, which fails the callers' length checks.
OpenTypeKerning::Table OpenTypeKerning::findTable (const char* tag) const
{
    const auto numTables = u16 (4);

    for (std::size_t i = 0; i < numTables; ++i)
    {
        const auto record = 12 + 16 * i;
        u32 (record + 12); // the whole record lies in the file

        if (juce::String (static_cast<const char*> (data.getData()) + record, 4) == tag)
            return { u32 (record + 8), u32 (record + 12) };
    }

    return {};
}

int OpenTypeKerning::glyphOf (juce::juce_wchar character) const
{
    if (characterMap == 0 || character > 0xffff)
        return 0;

    // The field stores twice the segment count. With 3 segments the arrays start at +14, +22, +28
    // and +34; the extra 2 skips a padding word after the end codes.
    const std::size_t segments = u16 (characterMap + 6) / 2u;
    const auto ends = characterMap + 14, starts = ends + 2 * segments + 2;
    const auto deltas = starts + 2 * segments, rangeOffsets = deltas + 2 * segments;

    for (std::size_t i = 0; i < segments; ++i)
    {
        // Segments are sorted by end code, so the first one ending at or after the character is
        // the only candidate.
        if (u16 (ends + 2 * i) < character)
            continue;

        const auto start = u16 (starts + 2 * i);

        if (character < start)
            return 0;

        const auto delta = u16 (deltas + 2 * i);
        const auto rangeOffset = u16 (rangeOffsets + 2 * i);

        // The sum wraps at 16 bits, which lets a delta act as negative: 0x41 + 0xFFE3 gives glyph
        // 0x24.
        if (rangeOffset == 0)
            return (int) ((character + delta) & 0xffffu);

        // A range offset counts from its own position in the array, hence the address of entry i
        // in the sum.
        const auto glyph = u16 (rangeOffsets + 2 * i + rangeOffset + 2 * (character - start));
        return glyph == 0 ? 0 : (int) ((glyph + delta) & 0xffffu);
    }

    return 0;
}

// Returns the glyph's rank in the coverage, or -1. In format 2 a range of glyphs 10 to 20 whose
// first index is 5 gives 7 for glyph 12.
int OpenTypeKerning::coverageIndex (std::size_t coverage, int glyph) const
{
    const auto format = u16 (coverage);
    const std::size_t count = u16 (coverage + 2);

    for (std::size_t i = 0; i < count; ++i)
    {
        if (format == 1 && u16 (coverage + 4 + 2 * i) == glyph)
            return (int) i;

        if (format == 2)
        {
            const auto range = coverage + 4 + 6 * i;

            if (u16 (range) <= glyph && glyph <= u16 (range + 2))
                return u16 (range + 4) + glyph - u16 (range);
        }
    }

    return -1;
}

// Glyphs not listed belong to class 0, an ordinary class that can carry kerning of its own.
int OpenTypeKerning::glyphClass (std::size_t classDef, int glyph) const
{
    const auto format = u16 (classDef);

    if (format == 1)
    {
        const auto start = u16 (classDef + 2);
        const auto count = u16 (classDef + 4);
        return glyph >= start && glyph < start + count
                   ? u16 (classDef + 6 + 2 * (std::size_t) (glyph - start))
                   : 0;
    }

    if (format == 2)
    {
        for (std::size_t i = 0; i < u16 (classDef + 2); ++i)
        {
            const auto range = classDef + 4 + 6 * i;

            if (u16 (range) <= glyph && glyph <= u16 (range + 2))
                return u16 (range + 4);
        }
    }

    return 0;
}

// False means the subtable has no say and the next one may decide; true can come with an amount of
// 0.
bool OpenTypeKerning::pairAdjustment (std::size_t subtable, int first, int second, int& amount) const
{
    const auto format = u16 (subtable);
    const auto index = coverageIndex (subtable + u16 (subtable + 2), first);

    if (index < 0)
        return false;

    const auto valueFormat1 = u16 (subtable + 4), valueFormat2 = u16 (subtable + 6);
    const auto size1 = valueRecordSize (valueFormat1), size2 = valueRecordSize (valueFormat2);

    // Only the first glyph's advance counts; the second value record matters just for the stride
    // between records.
    auto advanceIn = [&] (std::size_t record)
    { return (valueFormat1 & xAdvanceBit) != 0 ? (int) s16 (record + advanceOffset (valueFormat1)) : 0; };

    if (format == 1)
    {
        if (index >= u16 (subtable + 8))
            return false;

        const auto pairSet = subtable + u16 (subtable + 10 + 2 * (std::size_t) index);

        for (std::size_t i = 0; i < u16 (pairSet); ++i)
        {
            const auto record = pairSet + 2 + i * (2 + size1 + size2);

            if (u16 (record) == second)
            {
                amount = advanceIn (record + 2);
                return true;
            }
        }

        return false;
    }

    if (format == 2)
    {
        const auto class1 = (std::size_t) glyphClass (subtable + u16 (subtable + 8), first);
        const auto class2 = (std::size_t) glyphClass (subtable + u16 (subtable + 10), second);
        const std::size_t class1Count = u16 (subtable + 12), class2Count = u16 (subtable + 14);

        if (class1 >= class1Count || class2 >= class2Count)
            return false;

        // Rows are first classes, columns second classes. With 5 columns and 2-byte cells, classes
        // 2 and 3 select cell 13, 26 bytes into the matrix.
        amount = advanceIn (subtable + 16 + (class1 * class2Count + class2) * (size1 + size2));
        return true;
    }

    return false;
}
} // namespace kestrane
