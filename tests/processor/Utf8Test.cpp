// The strict UTF-8 check that guards loaded settings text before the framework sees it.
#include <gtest/gtest.h>

#include <string>

#include "YsmerKestraneUtf8.h"

namespace
{
struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool wellFormed;
};

// The overlong rows spell a character in more bytes than it needs: \xc1\xaf gives 1 * 64 + 47 =
// 0x2f, a slash that fits in one byte. \xf4\x90\x80\x80 gives 0x110000, one past the last code
// point. The literal before "b" is split because a hex escape takes in every hex digit that
// follows it.
const Utf8Case utf8Cases[] = {
    { "empty", "", true },
    { "ASCII", "wetDryMix=\"0.5\"", true },
    { "two-byte e acute", "\xc3\xa9", true },
    { "three-byte euro sign", "\xe2\x82\xac", true },
    { "four-byte last code point", "\xf4\x8f\xbf\xbf", true },
    { "zero byte in two bytes",
      "a\xc0\x80"
      "b",
      false },
    { "slash in two bytes", "\xc1\xaf", false },
    { "zero byte in three bytes", "\xe0\x80\x80", false },
    { "zero byte in four bytes", "\xf0\x80\x80\x80", false },
    { "surrogate half", "\xed\xa0\x80", false },
    { "beyond the last code point", "\xf4\x90\x80\x80", false },
    { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
    { "stray continuation byte", "a\x80", false },
    { "sequence cut short at the end", "a\xe2\x82", false },
    { "sequence cut short by ASCII", "\xe2\x82z", false },
};
} // namespace

TEST (Utf8, AcceptsOnlyStrictUtf8)
{
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the name tells which row failed.
    for (const auto& c : utf8Cases)
        EXPECT_EQ (ysmer::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.name;
}
