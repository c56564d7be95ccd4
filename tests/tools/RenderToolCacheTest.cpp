// The render tool keeps the bundle's description in ~/.cache/kestrane-render, so that later runs
// need not make a plug-in instance only to read it. Each through the real tool as a child
// process with a home of its own, on generated files.
#include "ToolTestSupport.h"

#include <HostedPlugin.h>

#include <functional>

using namespace kestrane::test;

namespace
{
constexpr double rate = 48000.0;

// A run of the tool with the environment given (HOME, XDG_CACHE_HOME) and nothing of the
// test's own cache settings; --verbose says where the description came from.
ToolRun runWithEnvironment (const juce::StringArray& environment, const juce::File& bundle,
                            const juce::StringArray& arguments)
{
    juce::StringArray command ({ "/usr/bin/env", "-u", "XDG_CACHE_HOME" });
    command.addArray (environment);
    command.addArray ({ toolExecutable().getFullPathName(), "--plugin", bundle.getFullPathName(), "--verbose",
                        "--tail", "0", "--set", "wetDry=0%", "--format", "float" });
    command.addArray (arguments);
    return runToolWithoutPlugin (command, false);
}

constexpr const char* fromCache = "the plug-in's description came from the cache, ";
constexpr const char* readAndKept =
    "the plug-in's description was read from the bundle and kept in the cache, ";
constexpr const char* notWritten = "could not be written";

// Noise, so that a dry render that came back in any other way would show.
juce::AudioBuffer<float> noise()
{
    juce::AudioBuffer<float> input (2, 9600);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);
    return input;
}

// The dry mix in 32-bit float gives the input back bit for bit, however the plug-in was loaded.
void expectDryCopyOf (const juce::AudioBuffer<float>& input, const juce::File& output)
{
    const auto out = readAudio (output);
    ASSERT_EQ (out.samples.getNumChannels(), 2);
    ASSERT_EQ (out.samples.getNumSamples(), input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out.samples.getSample (ch, i), input.getSample (ch, i))
                << "channel " << ch << ", sample " << i;
}

std::vector<juce::File> entriesIn (const juce::File& cacheFolder)
{
    std::vector<juce::File> entries;
    for (const auto& file : cacheFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                        juce::File::FollowSymlinks::no))
        entries.push_back (file);
    return entries;
}
} // namespace

//==============================================================================
// The first run reads the description from the bundle and keeps it in ~/.cache/kestrane-render
// (or $XDG_CACHE_HOME/kestrane-render); the runs after it take it from there and render the same.
TEST (RenderToolDescriptionCache, LaterRunsTakeItFromTheCacheAndRenderTheSame)
{
    ScratchFolder folder;
    const auto input = noise();
    writeWav (folder.file ("in.wav"), input, rate);
    const juce::StringArray home ({ "HOME=" + folder.path ("home") });
    const auto cacheFolder = folder.file ("home/.cache/kestrane-render");

    const auto first =
        runWithEnvironment (home, bundleUnderTest(), { folder.path ("in.wav"), folder.path ("first.wav") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_TRUE (first.output.contains (readAndKept + cacheFolder.getFullPathName() + "/vst3-"))
        << first.output;

    // One entry, and no temporary file left beside it.
    const auto entries = entriesIn (cacheFolder);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_TRUE (entries[0].getFileName().startsWith ("vst3-")) << entries[0].getFullPathName();
    EXPECT_TRUE (entries[0].hasFileExtension (".xml")) << entries[0].getFullPathName();

    const auto second =
        runWithEnvironment (home, bundleUnderTest(), { folder.path ("in.wav"), folder.path ("second.wav") });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (second.output.contains (fromCache + entries[0].getFullPathName())) << second.output;
    EXPECT_TRUE (
        second.output.contains ("by YsmerKestrane 1.2.8 (" + bundleUnderTest().getFullPathName() + ")"))
        << second.output;

    expectDryCopyOf (input, folder.file ("first.wav"));
    expectDryCopyOf (input, folder.file ("second.wav"));

    // A batch takes it from the cache for its first file and from the run's own memory after.
    const auto batch = runWithEnvironment (home, bundleUnderTest(),
                                           { "--jobs", "2", "--out-dir", folder.path ("home"),
                                             folder.path ("in.wav"), folder.path ("first.wav") });
    ASSERT_EQ (batch.exitCode, 0) << batch.output;
    EXPECT_TRUE (batch.output.contains (fromCache)) << batch.output;
    EXPECT_TRUE (batch.output.contains ("the plug-in's description came from an earlier file of this run"))
        << batch.output;
    expectDryCopyOf (input, folder.file ("home/in.wav"));

    // XDG_CACHE_HOME moves the cache.
    const auto moved =
        runWithEnvironment ({ home[0], "XDG_CACHE_HOME=" + folder.path ("xdg") }, bundleUnderTest(),
                            { folder.path ("in.wav"), folder.path ("third.wav") });
    ASSERT_EQ (moved.exitCode, 0) << moved.output;
    EXPECT_TRUE (moved.output.contains (readAndKept + folder.path ("xdg/kestrane-render/vst3-")))
        << moved.output;
    EXPECT_EQ (entriesIn (folder.file ("xdg/kestrane-render")).size(), 1u);
}

//==============================================================================
struct EntryCase
{
    const char* name;
    // Done to a copy of the bundle, its cache entry or the cache folder after a first run.
    std::function<void (const juce::File& bundle, const juce::File& entry)> change;
    const char* secondRunSays;
    bool rewritten; // the run after the second takes the description from the cache again
};

void PrintTo (const EntryCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolDescriptionCacheEntry : public testing::TestWithParam<EntryCase>
{
};

void changeKeptDescription (const juce::File& entry, const char* attribute, const char* value)
{
    auto xml = juce::parseXML (entry);
    ASSERT_NE (xml, nullptr);
    auto* plugin = xml->getChildByName ("PLUGIN");
    ASSERT_NE (plugin, nullptr);
    plugin->setAttribute (attribute, value);
    ASSERT_TRUE (xml->writeTo (entry));
}

// An entry that does not fit the bundle as it is now, or a cache that cannot be written, never
// fails the render: the description is read from the bundle as without a cache, and kept anew
// where that can be done.
TEST_P (RenderToolDescriptionCacheEntry, ThatDoesNotFitIsReadFromTheBundleAgain)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto input = noise();
    writeWav (folder.file ("in.wav"), input, rate);
    const juce::StringArray home ({ "HOME=" + folder.path ("home") });

    // A bundle of its own, so that it can be touched.
    const auto bundle = folder.file ("YsmerKestrane.vst3");
    ASSERT_TRUE (bundleUnderTest().copyDirectoryTo (bundle));

    const auto first =
        runWithEnvironment (home, bundle, { folder.path ("in.wav"), folder.path ("first.wav") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    ASSERT_TRUE (first.output.contains (readAndKept)) << first.output;
    const auto entries = entriesIn (folder.file ("home/.cache/kestrane-render"));
    ASSERT_EQ (entries.size(), 1u);

    c.change (bundle, entries[0]);

    const auto second =
        runWithEnvironment (home, bundle, { folder.path ("in.wav"), folder.path ("second.wav") });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (second.output.contains (c.secondRunSays)) << second.output;
    EXPECT_FALSE (second.output.contains ("warning")) << second.output;
    EXPECT_FALSE (second.output.contains ("error")) << second.output;
    expectDryCopyOf (input, folder.file ("second.wav"));

    const auto third =
        runWithEnvironment (home, bundle, { folder.path ("in.wav"), folder.path ("third.wav") });
    ASSERT_EQ (third.exitCode, 0) << third.output;
    EXPECT_TRUE (third.output.contains (c.rewritten ? fromCache : c.secondRunSays)) << third.output;
    expectDryCopyOf (input, folder.file ("third.wav"));

    // Nothing but the one entry, or the file in the cache folder's place, is left.
    EXPECT_EQ (entriesIn (entries[0].getParentDirectory()).size(), c.rewritten ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RenderToolDescriptionCacheEntry,
    testing::Values (
        EntryCase{ "BundleTouchedSince",
                   [] (const juce::File& bundle, const juce::File&)
                   {
                       const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1);
                       for (const auto& file : bundle.findChildFiles (juce::File::findFiles, true))
                           ASSERT_TRUE (file.setLastModificationTime (later));
                   },
                   readAndKept, true },
        // Every date as it was, but a file grew: the stamp's sizes tell this build from the last.
        EntryCase{ "FileGrewWithItsDateKept",
                   [] (const juce::File& bundle, const juce::File&)
                   {
                       const auto licence = bundle.getChildFile ("Contents/Resources/LeagueSpartan-LICENSE");
                       ASSERT_TRUE (licence.existsAsFile());
                       const auto dated = licence.getLastModificationTime();
                       ASSERT_TRUE (licence.appendText ("\n"));
                       ASSERT_TRUE (licence.setLastModificationTime (dated));
                   },
                   readAndKept, true },
        EntryCase{ "Corrupt",
                   [] (const juce::File&, const juce::File& entry) {
                       ASSERT_TRUE (entry.replaceWithText ("<KESTRANE_PLUGIN_DESCRIPTION format=\"1\" bund"));
                   },
                   readAndKept, true },
        // A document that would send the framework's parser into endless recursion.
        EntryCase{ "EntityThatNamesItself",
                   [] (const juce::File&, const juce::File& entry)
                   {
                       ASSERT_TRUE (entry.replaceWithText (
                           "<!DOCTYPE KESTRANE_PLUGIN_DESCRIPTION [x <!ENTITY e \"xx&e;\">]>"
                           "<KESTRANE_PLUGIN_DESCRIPTION format=\"1\">&e;</KESTRANE_PLUGIN_DESCRIPTION>\n"));
                   },
                   readAndKept, true },
        EntryCase{ "OfAnotherPlugin",
                   [] (const juce::File&, const juce::File& entry)
                   { changeKeptDescription (entry, "manufacturer", "Someone Else"); },
                   readAndKept, true },
        // Name and vendor fit, but the class the bundle makes is another: making the instance
        // fails, and the description is read from the bundle once more.
        EntryCase{ "ThatMakesNoInstance",
                   [] (const juce::File&, const juce::File& entry)
                   {
                       changeKeptDescription (entry, "uniqueId", "0badf00d");
                       changeKeptDescription (entry, "uid", "0badf00d");
                   },
                   readAndKept, true },
        // A file where the folder should be (permissions would not stop a test run as root).
        EntryCase{ "FolderCannotBeWritten",
                   [] (const juce::File&, const juce::File& entry)
                   {
                       const auto cacheFolder = entry.getParentDirectory();
                       ASSERT_TRUE (cacheFolder.deleteRecursively());
                       ASSERT_TRUE (cacheFolder.replaceWithText ("not a folder\n"));
                   },
                   notWritten, false }),
    [] (const testing::TestParamInfo<EntryCase>& parameter) { return std::string (parameter.param.name); });

namespace
{
// Elements and entities of a document as the XML guard counts them: each '<' that opens an
// element, each '&'.
int elementsIn (const std::string& text)
{
    int count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        count += text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '!' && text[i + 1] != '?' ? 1 : 0;
    return count;
}

int entitiesIn (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '&');
}

// The entry with `more` inserted just before its closing tag.
std::string withInsert (const std::string& entry, const std::string& more)
{
    const auto closing = entry.rfind ("</KESTRANE_PLUGIN_DESCRIPTION>");
    return entry.substr (0, closing) + more + entry.substr (closing);
}
} // namespace

// Each of the guard's limits on a cache entry (64 KiB, 16 elements, 64 entities), at its edge:
// an entry exactly at the limit is still read from the cache, one a byte, an element or an
// entity past it is read from the bundle again.
TEST (RenderToolDescriptionCacheEntry, GuardLimitsHoldExactlyAtTheirEdge)
{
    ScratchFolder folder;
    writeWav (folder.file ("in.wav"), noise(), rate);
    const juce::StringArray home ({ "HOME=" + folder.path ("home") });
    const auto bundle = bundleUnderTest();

    const auto first = runWithEnvironment (home, bundle, { folder.path ("in.wav"), folder.path ("out.wav") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto entries = entriesIn (folder.file ("home/.cache/kestrane-render"));
    ASSERT_EQ (entries.size(), 1u);
    const auto entry = entries[0].loadFileAsString().toStdString();

    constexpr int maxBytes = 64 * 1024, maxElements = 16, maxEntities = 64;
    const auto withBytes = [&] (int size)
    { return entry + std::string ((size_t) size - entry.size(), '\n'); };
    const auto withElements = [&] (int count)
    {
        return withInsert (entry,
                           [&]
                           {
                               std::string s;
                               for (int i = elementsIn (entry); i < count; ++i)
                                   s += "<x/>";
                               return s;
                           }());
    };
    const auto withEntities = [&] (int count)
    {
        return withInsert (
            entry, "<x a=\"" + std::string() +
                       [&]
                       {
                           std::string s;
                           for (int i = entitiesIn (entry); i < count; ++i)
                               s += "&amp;";
                           return s;
                       }() +
                       "\"/>");
    };

    ASSERT_LT (elementsIn (entry), maxElements - 1);
    ASSERT_LT (entitiesIn (entry), maxEntities);

    const struct
    {
        const char* name;
        std::string atLimit, pastLimit;
    } limits[] = {
        { "bytes", withBytes (maxBytes), withBytes (maxBytes + 1) },
        { "elements", withElements (maxElements), withElements (maxElements + 1) },
        { "entities", withEntities (maxEntities), withEntities (maxEntities + 1) },
    };

    for (const auto& limit : limits)
    {
        SCOPED_TRACE (limit.name);
        for (const bool past : { false, true })
        {
            const auto& text = past ? limit.pastLimit : limit.atLimit;
            ASSERT_TRUE (entries[0].replaceWithText (juce::String::fromUTF8 (text.data(), (int) text.size()),
                                                     false, false, nullptr));
            ASSERT_EQ (entries[0].getSize(), (juce::int64) text.size());

            const auto run =
                runWithEnvironment (home, bundle, { folder.path ("in.wav"), folder.path ("out.wav") });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains (past ? readAndKept : fromCache))
                << (past ? "past" : "at") << "\n"
                << run.output;
        }
    }
}

// A tool told to stop while it checks the bundle (its stamp then cut short) loads nothing and
// keeps no description under the incomplete stamp, where a later run would find it.
TEST (RenderToolDescriptionCache, StopDuringTheBundleCheckLoadsNothingAndKeepsNothing)
{
    ScratchFolder folder;
    const auto cacheFolder = folder.file ("cache");
    int questions = 0;
    juce::String error;
    const auto hosted = ysmer::loadHostedPlugin (bundleUnderTest(), rate, 512, 2, error, cacheFolder,
                                                 [&] { return ++questions > 1; });

    EXPECT_GT (questions, 1); // the stop came during the check
    EXPECT_TRUE (hosted.instance == nullptr);
    EXPECT_EQ (error, "interrupted");
    EXPECT_TRUE (entriesIn (cacheFolder).empty());
}
