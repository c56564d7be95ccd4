// The rule by which kestrane-render and kestrane-snapshot pick a bundle when given none:
// the user's ~/.vst3 first, then the system-wide /usr/lib/vst3 the package installs, then,
// for a tool run from its build tree, that tree's bundle.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct Folder
{
    Folder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("ysmer-default-bundle", {}))
    {
        root.createDirectory();
    }
    ~Folder() { root.deleteRecursively(); }

    juce::File bundle (const char* place, bool exists) const
    {
        const auto file = root.getChildFile (place).getChildFile ("YsmerKestrane.vst3");
        if (exists)
            file.createDirectory();
        return file;
    }

    juce::File root;
};

struct Case
{
    bool user, system, buildTree;
    const char* expected;
};

TEST (DefaultBundle, UserFirstThenSystemThenBuildTree)
{
    const Case cases[] = {
        { true, true, true, "user" },        { true, false, false, "user" },
        { false, true, true, "system" },     { false, true, false, "system" },
        { false, false, true, "buildTree" }, { false, false, false, "user" },
    };

    for (const auto& c : cases)
    {
        const Folder folder;
        const auto user = folder.bundle ("user", c.user);
        const auto system = folder.bundle ("system", c.system);
        const auto buildTree = folder.bundle ("buildTree", c.buildTree);
        const auto chosen = ysmer::chooseBundle (user, system, buildTree);

        EXPECT_EQ (chosen.getParentDirectory().getFileName(), juce::String (c.expected))
            << "user " << c.user << ", system " << c.system << ", build tree " << c.buildTree;
    }

    // A tool that knows no build tree.
    const Folder folder;
    EXPECT_EQ (ysmer::chooseBundle (folder.bundle ("user", false), folder.bundle ("system", false), {}),
               folder.bundle ("user", false));
}

TEST (DefaultBundle, ReadsTheUsersHomeAndTheSystemFolder)
{
    const auto* const savedSystem = std::getenv ("KESTRANE_SYSTEM_VST3_DIR");
    const juce::String previousSystem (savedSystem != nullptr ? savedSystem : "");
    ::unsetenv ("KESTRANE_SYSTEM_VST3_DIR");
    EXPECT_EQ (ysmer::systemBundle().getFullPathName(), "/usr/lib/vst3/YsmerKestrane.vst3");

    // The system folder named for the test, empty, so that whether the package is installed on
    // this machine changes nothing.
    const Folder home;
    const auto system = home.root.getChildFile ("system");
    system.createDirectory();
    ::setenv ("KESTRANE_SYSTEM_VST3_DIR", system.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (ysmer::systemBundle(), system.getChildFile ("YsmerKestrane.vst3"));

    const auto* const savedHome = std::getenv ("HOME");
    const juce::String previousHome (savedHome != nullptr ? savedHome : "");
    ::setenv ("HOME", home.root.getFullPathName().toRawUTF8(), 1);

    // No bundle of the user's nor of the system's: this test runs in the build tree, so the
    // build's own bundle serves; then the system's; then the user's before both.
    const auto withoutEither = ysmer::defaultBundle (YSMER_VST3_BUNDLE);
    const auto systemBundle = home.bundle ("system", true);
    const auto withSystem = ysmer::defaultBundle (YSMER_VST3_BUNDLE);
    const auto userBundle = home.bundle (".vst3", true);
    const auto withUser = ysmer::defaultBundle (YSMER_VST3_BUNDLE);
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    if (savedSystem != nullptr)
        ::setenv ("KESTRANE_SYSTEM_VST3_DIR", previousSystem.toRawUTF8(), 1);
    else
        ::unsetenv ("KESTRANE_SYSTEM_VST3_DIR");

    EXPECT_EQ (withoutEither, juce::File (YSMER_VST3_BUNDLE));
    EXPECT_EQ (withSystem, systemBundle);
    EXPECT_EQ (withUser, userBundle);
}
} // namespace
