// Which bundle the render tool loads and how it looks at it: the search order a VST3 host keeps
// (in a home of the test's own), and a bundle whose links lead out of it. Through the real tool
// as a child process.
#include "ToolTestSupport.h"

#include <algorithm>

using namespace kestrane::test;

namespace
{
// The tool without --plugin, in the home and with the system's VST3 folder given, listing the
// parameters; its first line names the bundle it loaded.
ToolRun listInHome (const juce::File& home, const juce::File& systemFolder)
{
    return runToolWithoutPlugin ({ "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                   "KESTRANE_SYSTEM_VST3_DIR=" + systemFolder.getFullPathName(),
                                   toolExecutable().getFullPathName(), "--list" },
                                 false);
}

// The list's opening line names the plug-in and its version, then the bundle (debug builds of
// the framework may log an assertion before it).
bool loaded (const ToolRun& run, const juce::File& bundle)
{
    const auto lines = juce::StringArray::fromLines (run.output);
    return std::any_of (lines.begin(), lines.end(),
                        [&] (const juce::String& line)
                        {
                            return line.startsWith ("YsmerKestrane ") &&
                                   line.endsWith (" (" + bundle.getFullPathName() + ")");
                        });
}
} // namespace

// ~/.vst3 first, then the system's folder (/usr/lib/vst3, here one of the test's own), then (for
// a tool in its build tree) the build's own bundle: whatever is installed on this machine.
TEST (RenderToolBundleSearch, UsersFolderBeforeTheSystemsBeforeTheBuildTree)
{
    ScratchFolder folder;
    const auto home = folder.file ("home");
    const auto systemFolder = folder.file ("system-vst3");
    ASSERT_TRUE (home.createDirectory());
    ASSERT_TRUE (systemFolder.createDirectory());
    const juce::File built (YSMER_VST3_BUNDLE);

    // Nothing installed: the build's own bundle.
    const auto withNone = listInHome (home, systemFolder);
    ASSERT_EQ (withNone.exitCode, 0) << withNone.output;
    EXPECT_TRUE (loaded (withNone, built)) << withNone.output;

    // The system's bundle (this build, linked in) comes before the build tree's.
    const auto system = systemFolder.getChildFile ("YsmerKestrane.vst3");
    ASSERT_TRUE (built.createSymbolicLink (system, true));
    const auto withSystem = listInHome (home, systemFolder);
    ASSERT_EQ (withSystem.exitCode, 0) << withSystem.output;
    EXPECT_TRUE (loaded (withSystem, system)) << withSystem.output;

    // The user's own bundle (linked in as the main command installs it) comes first.
    const auto users = home.getChildFile (".vst3/YsmerKestrane.vst3");
    ASSERT_TRUE (users.getParentDirectory().createDirectory());
    ASSERT_TRUE (built.createSymbolicLink (users, true));
    const auto withUsers = listInHome (home, systemFolder);
    ASSERT_EQ (withUsers.exitCode, 0) << withUsers.output;
    EXPECT_TRUE (loaded (withUsers, users)) << withUsers.output;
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
    EXPECT_TRUE (loaded (run, bundle)) << run.output;
}

