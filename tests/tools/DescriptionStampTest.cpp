// The stamp that tells one build of a bundle from another (the description cache's key), on
// bundles made for each case: links that lead out of the bundle, links within it, link loops and
// a very large tree. The walk takes in what is the bundle's own, and ends within its bound of
// entries whatever the bundle holds.
#include "ToolTestSupport.h"

#include <DescriptionCache.h>

#include <functional>

using namespace kestrane::test;

namespace
{
struct Walk
{
    ysmer::BundleStamp stamp;
    int entriesSeen = 0; // the walk asks whether to stop once for each entry it looks at
};

// A walk past its bound is stopped a little beyond it, so that one that would not end fails here
// instead of running for minutes.
Walk walkOf (const juce::File& bundle)
{
    Walk walk;
    walk.stamp = ysmer::stampOf (bundle, [&] { return ++walk.entriesSeen > ysmer::maxStampEntries + 1000; });
    return walk;
}

void writeBytes (const juce::File& file, int bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk()) << file.getFullPathName();
    const std::string text ((size_t) bytes, 'x');
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size())) << file.getFullPathName();
}

// A link at `at` whose target is `target` as written (relative to the link's folder, or absolute).
void linkTo (const juce::File& at, const juce::String& target)
{
    ASSERT_TRUE (at.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (juce::File::createSymbolicLink (at, target, false))
        << at.getFullPathName() << " -> " << target;
}

struct StampCase
{
    const char* name;
    // Fills the bundle (a folder with Contents/own, 100 bytes, already in it) and the folder
    // beside it, which is not the bundle's.
    std::function<void (const juce::File& bundle, const juce::File& outside)> make;
    juce::int64 totalBytes; // the files' sizes together, or -1 where the bound ends the walk
    int mostEntriesSeen;
};

void PrintTo (const StampCase& c, std::ostream* out)
{
    *out << c.name;
}

class DescriptionStamp : public testing::TestWithParam<StampCase>
{
};

constexpr int bound = ysmer::maxStampEntries;

const StampCase stampCases[] = {
    // Out of the bundle: the link itself is stamped, never what it leads to.
    { "LinkToAFileOutside",
      [] (const juce::File& bundle, const juce::File& outside)
      {
          writeBytes (outside.getChildFile ("library.so"), 1000);
          linkTo (bundle.getChildFile ("Contents/library.so"),
                  outside.getChildFile ("library.so").getFullPathName());
      },
      100, 10 },
    { "RelativeLinkToAFolderOutside",
      [] (const juce::File& bundle, const juce::File& outside)
      {
          for (int i = 0; i < 200; ++i)
              writeBytes (outside.getChildFile ("shared/file" + juce::String (i)), 10);
          linkTo (bundle.getChildFile ("Contents/Resources/shared"), "../../../../outside/shared");
      },
      100, 10 },
    { "LinkToTheRoot",
      [] (const juce::File& bundle, const juce::File&)
      { linkTo (bundle.getChildFile ("Contents/root"), "/"); },
      100, 10 },
    // Within the bundle, then out of it through a second link.
    { "LinkWithinThatLeadsOutThroughAnother",
      [] (const juce::File& bundle, const juce::File& outside)
      {
          writeBytes (outside.getChildFile ("library.so"), 1000);
          linkTo (bundle.getChildFile ("Contents/out"),
                  outside.getChildFile ("library.so").getFullPathName());
          linkTo (bundle.getChildFile ("Contents/hop"), "out");
      },
      100, 10 },
    { "DanglingLink",
      [] (const juce::File& bundle, const juce::File& outside)
      { linkTo (bundle.getChildFile ("Contents/gone"), outside.getChildFile ("missing").getFullPathName()); },
      100, 10 },
    // Within the bundle: followed, so what it leads to counts where the link is as well.
    { "LinkWithinToAFile",
      [] (const juce::File& bundle, const juce::File&)
      { linkTo (bundle.getChildFile ("Contents/alias"), "own"); },
      200, 10 },
    { "LinkWithinToAFolder",
      [] (const juce::File& bundle, const juce::File&)
      {
          writeBytes (bundle.getChildFile ("Contents/Shared/a"), 10);
          writeBytes (bundle.getChildFile ("Contents/Shared/b"), 20);
          linkTo (bundle.getChildFile ("Contents/Resources/shared"), "../Shared");
      },
      160, 20 },
    // Loops within the bundle: the bound ends the walk, however the links multiply it.
    { "LinkBackToTheBundle",
      [] (const juce::File& bundle, const juce::File&)
      { linkTo (bundle.getChildFile ("Contents/up"), ".."); },
      -1, bound },
    { "ThreeLinksBackToTheirFolder",
      [] (const juce::File& bundle, const juce::File&)
      {
          for (const auto* name : { "a", "b", "c" })
              linkTo (bundle.getChildFile ("Contents/Loop").getChildFile (name), ".");
      },
      -1, bound },
    { "VeryLargeTree",
      [] (const juce::File& bundle, const juce::File&)
      {
          for (int folder = 0; folder < 25; ++folder)
              for (int file = 0; file < 1000; ++file)
                  writeBytes (bundle.getChildFile ("Contents/Resources/" + juce::String (folder) + "/" +
                                                   juce::String (file)),
                              1);
      },
      -1, bound },
};
} // namespace

TEST_P (DescriptionStamp, TakesInTheBundlesOwnFilesAndEndsWithinItsBound)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto bundle = folder.file ("bundle/YsmerKestrane.vst3");
    const auto outside = folder.file ("outside");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    writeBytes (bundle.getChildFile ("Contents/own"), 100);
    c.make (bundle, outside);
    if (testing::Test::HasFatalFailure())
        return;

    const auto first = walkOf (bundle);
    EXPECT_LE (first.entriesSeen, c.mostEntriesSeen);
    if (c.totalBytes >= 0)
    {
        EXPECT_EQ (first.stamp.totalBytes, c.totalBytes);
    }

    // The same bundle, the same stamp; and nothing done outside the bundle changes it.
    const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1);
    for (const auto& file : outside.findChildFiles (juce::File::findFiles, true))
    {
        ASSERT_TRUE (file.appendText ("more"));
        ASSERT_TRUE (file.setLastModificationTime (later));
    }
    const auto second = walkOf (bundle);
    EXPECT_EQ (second.stamp.totalBytes, first.stamp.totalBytes);
    EXPECT_EQ (second.stamp.newestModificationNs, first.stamp.newestModificationNs);
    EXPECT_EQ (second.entriesSeen, first.entriesSeen);
}

INSTANTIATE_TEST_SUITE_P (Bundles, DescriptionStamp, testing::ValuesIn (stampCases), CaseName());
