// Which bundle the render tool loads and how it looks at it: the search order a VST3 host keeps
// (in a home of the test's own), and a bundle whose links lead out of it. Through the real tool
// as a child process.
#include "ToolTestSupport.h"

using namespace kestrane::test;

namespace
{
// The tool without --plugin, in the home given, listing the parameters; its first line names
// the bundle it loaded.
ToolRun listInHome (const juce::File& home)
{
    return runToolWithoutPlugin ({ "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                   toolExecutable().getFullPathName(), "--list" },
                                 false);
}

juce::String loadedLine (const juce::File& bundle)
{
    return "YsmerKestrane 1.2.8 (" + bundle.getFullPathName() + ")";
}
} // namespace

// ~/.vst3 first, then /usr/lib/vst3, then (for a tool in its build tree) the build's own bundle.
TEST (RenderToolBundleSearch, UsersFolderBeforeTheSystemsBeforeTheBuildTree)
{
    ScratchFolder folder;
    const auto home = folder.file ("home");
    ASSERT_TRUE (home.createDirectory());

    // Nothing in this home: the system's bundle where the package is installed, else the build's.
    const juce::File system ("/usr/lib/vst3/YsmerKestrane.vst3");
    const auto withoutUsers = listInHome (home);
    ASSERT_EQ (withoutUsers.exitCode, 0) << withoutUsers.output;
    EXPECT_TRUE (withoutUsers.output.contains (
        loadedLine (system.isDirectory() ? system : juce::File (YSMER_VST3_BUNDLE))))
        << withoutUsers.output;

    // The user's own bundle (this build, linked in as the main command installs it) comes first.
    const auto users = home.getChildFile (".vst3/YsmerKestrane.vst3");
    ASSERT_TRUE (users.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (YSMER_VST3_BUNDLE).createSymbolicLink (users, true));
    const auto withUsers = listInHome (home);
    ASSERT_EQ (withUsers.exitCode, 0) << withUsers.output;
    EXPECT_TRUE (withUsers.output.contains (loadedLine (users))) << withUsers.output;
    EXPECT_FALSE (withUsers.output.contains ("warning")) << withUsers.output; // it is this build
}

// Links inside a bundle that lead out of it (to the root, to /proc) are never followed when the
// tool stamps the bundle for its description cache: it loads at once, as without them.
TEST (RenderToolBundleSearch, LinksLeadingOutOfTheBundleAreNotFollowed)
{
    ScratchFolder folder;
    const auto bundle = folder.file ("linked/YsmerKestrane.vst3");
    ASSERT_TRUE (bundle.createDirectory());
    ASSERT_TRUE (
        bundleUnderTest().getChildFile ("Contents").createSymbolicLink (bundle.getChildFile ("Contents"), true));
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (bundle.getChildFile ("root"), true));
    ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (bundle.getChildFile ("proc"), true));

    const auto run = runToolWithoutPlugin ({ "--plugin", bundle.getFullPathName(), "--list" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains (loadedLine (bundle))) << run.output;
}

