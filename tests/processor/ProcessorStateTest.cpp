// The saved state: the block a fresh instance writes, byte for byte; the exact round trip;
// and the loader's answer to every kind of bad or odd block a project file can hold.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "YsmerKestrane2016.h"

namespace
{
// Stored low byte first, it comes out as 56 43 32 21, which the byte-for-byte test reads back as
// V, C, 2, !. The rejected cases try this value plus one and the same four bytes reversed.
constexpr juce::uint32 xmlBlockMagic = 0x21324356; // "VC2!" as a little-endian number

// Counts callbacks as they are delivered, not change messages as they are sent. JUCE merges the
// messages pending on a broadcaster into one callback, so the tests call dispatchPendingMessages()
// before they read or reset the count.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

// A snapshot of everything the saved state carries, so that a test can compare a whole processor
// with one expected value and notice a change in a field the block did not name.
struct Settings
{
    // Indexed like the processor's parameters: 0 is written as wetDryMix, 1 as shift and 7 as
    // stereo.
    std::array<float, 8> normalised{};
    int uiWidth = 0;
    int uiHeight = 0;

    // The floats are compared exactly, with no tolerance, because the round trip has to return the
    // same values. A not-a-number that got into a parameter would also fail here, as it is unequal
    // to itself.
    bool operator== (const Settings& other) const
    {
        return normalised == other.normalised && uiWidth == other.uiWidth && uiHeight == other.uiHeight;
    }
};

// GoogleTest finds this function by argument-dependent lookup when an EXPECT_EQ on Settings fails,
// so it has to stay in the same namespace as the type. Nine decimals are printed, so a difference
// smaller than that can fail the comparison and still look equal in the message.
void PrintTo (const Settings& s, std::ostream* os)
{
    for (const float v : s.normalised)
        *os << juce::String (v, 9) << " ";

    *os << s.uiWidth << " x " << s.uiHeight;
}

// Reads the parameters through the same getter a host uses, and the editor size straight from the
// processor's fields.
Settings settingsOf (YsmerKestrane& processor)
{
    Settings s;

    for (int i = 0; i < 8; ++i)
        s.normalised[(size_t) i] = processor.getParameter (i);

    s.uiWidth = processor.uiWidth;
    s.uiHeight = processor.uiHeight;
    return s;
}

// The counterpart of settingsOf(). Callers that count changes dispatch the pending messages and
// zero the counter afterwards, so that nothing this call sets off is taken for the work of a later
// load.
void apply (YsmerKestrane& processor, const Settings& s)
{
    for (int i = 0; i < 8; ++i)
        processor.setParameter (i, s.normalised[(size_t) i]);

    processor.uiWidth = s.uiWidth;
    processor.uiHeight = s.uiHeight;
}

// Settings far from the defaults, so that any change a block makes shows.
Settings distinctSettings()
{
    Settings s;
    // Each value differs from the default at its index and from the 0.25 and 0.75 that most
    // documents below carry. The size likewise differs from the default 530 x 260 and from
    // goodDocument's 800 x 392.
    s.normalised = { 0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f };
    s.uiWidth = 700;
    s.uiHeight = 343;
    return s;
}

// Builds the bytes by shifting, so the result does not depend on the byte order of the machine
// running the tests.
void appendLittleEndian (juce::MemoryBlock& block, juce::uint32 value)
{
    const juce::uint8 bytes[] = { (juce::uint8) value, (juce::uint8) (value >> 8),
                                  (juce::uint8) (value >> 16), (juce::uint8) (value >> 24) };
    block.append (bytes, sizeof (bytes));
}

// A block in the framework's XML wrapping around `text`, with every field open to tampering.
juce::MemoryBlock wrapped (const std::string& text, juce::int64 lengthField = -2, bool finalZero = true,
                           juce::uint32 magic = xmlBlockMagic)
{
    juce::MemoryBlock block;
    appendLittleEndian (block, magic);
    // A lengthField of -2 stands for the true text length. The parameter is 64 bits wide so that
    // 0xffffffff and 0x80000000 can be passed as they are; cut to 32 bits, they are the patterns
    // of -1 and of the most negative int.
    appendLittleEndian (block, (juce::uint32) (lengthField == -2 ? (juce::int64) text.size() : lengthField));
    // Appended by size rather than as a C string, so zero bytes inside the text reach the block.
    block.append (text.data(), text.size());

    // A saved block ends with one zero byte that its length field does not count. Leaving it out
    // gives a text that runs right up to the end of the data.
    if (finalZero)
        block.append ("", 1);

    return block;
}

// The trailing space belongs to the saved format, where the root element follows on the same line.
// This string must stay above goodDocument, which is built from it during initialisation in order
// of definition.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// A document that would change the parameters and the size if it were accepted.
const std::string goodDocument = declaration + "<MYPLUGINSETTINGS pluginVersion=\"1\" wetDryMix=\"0.25\" "
                                               "shift=\"0.75\" uiWidth=\"800\" uiHeight=\"392\"/>";

// The count must not be negative: it is converted to size_t for the reservation and would become
// enormous. Zero gives an empty string.
std::string repeated (const std::string& piece, int times)
{
    std::string result;
    result.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        result += piece;

    return result;
}

// One call of setStateInformation together with what it should do. The block is owned by the case,
// so the pointer handed to the loader stays valid as long as the case does.
struct BlockCase
{
    const char* name;
    juce::MemoryBlock block;
    int sizeInBytes; // what the host claims, which need not be the block's size
    // Turns distinctSettings() into the settings expected after loading. Left empty, it means that
    // no setting should differ; expectIgnored() does not look at it.
    std::function<void (Settings&)> change = {};
};

// For cases where the host's claimed size is honest and the fault, if there is one, lies inside
// the block.
BlockCase whole (const char* name, juce::MemoryBlock block, std::function<void (Settings&)> change = {})
{
    // The size has to be taken before the block is moved into the result.
    const int size = (int) block.getSize();
    return { name, std::move (block), size, std::move (change) };
}

// Gives the text a correct magic number, length and final zero, so the outcome depends on the text
// alone.
BlockCase document (const char* name, const std::string& text, std::function<void (Settings&)> change = {})
{
    return whole (name, wrapped (text), std::move (change));
}

// The cases go from the outside in: first a good block with a wrong claimed size, then a damaged
// header or wrapping, then sound wrapping around text that is not an acceptable settings document.
std::vector<BlockCase> rejectedBlocks()
{
    // This block would be accepted at its full size, so in the cases that reuse it the claimed
    // size is the sole reason for rejection. Size 8 covers just the magic and length, and size 9
    // adds a single character of text.
    const auto good = wrapped (goodDocument);
    const int goodSize = (int) good.getSize();

    return {
        { "size 0", good, 0 },
        { "negative size", good, -1 },
        { "most negative size", good, std::numeric_limits<int>::min() },
        { "header only: 8 bytes", good, 8 },
        { "one byte of text", good, 9 },
        { "cut in the middle", good, goodSize / 2 },
        whole ("magic and length alone", wrapped ("", 0, false)),
        whole ("another magic number", wrapped (goodDocument, -2, true, xmlBlockMagic + 1)),
        whole ("magic in the other byte order", wrapped (goodDocument, -2, true, 0x56433221)),
        whole ("length 0", wrapped (goodDocument, 0)),
        whole ("length -1", wrapped (goodDocument, 0xffffffff)),
        whole ("most negative length", wrapped (goodDocument, 0x80000000)),
        whole ("zero byte at the start of the text", wrapped (std::string (1, '\0') + goodDocument)),
        document ("not XML", "hello"),
        document ("only the declaration", declaration),
        document ("unmatched quotes", "<MYPLUGINSETTINGS wetDryMix=\"0.25\" shift=\"0.7"),
        document ("unclosed child", "<MYPLUGINSETTINGS wetDryMix=\"0.25\"><child>"),
        document ("attribute without a value", "<MYPLUGINSETTINGS wetDryMix=\"0.25\" shift/>"),
        document ("tag name missing", "< wetDryMix=\"0.25\"/>"),
        document ("another root tag", "<OTHERSETTINGS wetDryMix=\"0.25\"/>"),
        document ("root tag one letter short", "<MYPLUGINSETTING wetDryMix=\"0.25\"/>"),
        document ("root tag one letter long", "<MYPLUGINSETTINGSX wetDryMix=\"0.25\"/>"),
        document ("root tag with a namespace", "<a:MYPLUGINSETTINGS wetDryMix=\"0.25\"/>"),
    };
}

// Blocks that could crash, hang or exhaust a loader that trusted them: all ignored whole.
std::vector<BlockCase> hostileBlocks()
{
    // The root names a new mix and width ahead of the troublesome part. A loader that applied
    // values before it had checked the whole document would leave 0.25 and 800 behind instead of
    // 0.11 and 700.
    const std::string root = "<MYPLUGINSETTINGS wetDryMix=\"0.25\" uiWidth=\"800\">";
    const std::string close = "</MYPLUGINSETTINGS>";

    // The cases meet different limits. The 200000 unclosed elements take about 600000 bytes and
    // the 100000 entities 300000 or 500000, all below the limit of 1048576 bytes, so the element
    // and entity counts must stop them; two million spaces exceed the byte limit itself. Among the
    // bad characters, F1 announces four bytes and E9 three without the rest following, C0 80 is an
    // overlong zero, and F4 90 80 80 decodes to 0x110000, one past the last code point 0x10FFFF.
    return {
        document ("200000 nested elements",
                  root + repeated ("<a>", 200000) + repeated ("</a>", 200000) + close),
        document ("200000 nested elements, never closed", root + repeated ("<a>", 200000)),
        document ("nesting through an entity name", root + "&" + repeated ("<a>", 200000) + ";" + close),
        document ("an entity that names itself",
                  "<!DOCTYPE MYPLUGINSETTINGS [x <!ENTITY e \"xx&e;\">]>" + root + "&e;" + close),
        document ("an entity declared in a document type",
                  "<!DOCTYPE MYPLUGINSETTINGS [x <!ENTITY e \"0.5\">]>"
                  "<MYPLUGINSETTINGS wetDryMix=\"&e;\"/>"),
        document ("a multi-byte character cut short at the end",
                  "<MYPLUGINSETTINGS wetDryMix=\"0.25\" a=\"\xf1"),
        document ("a multi-byte character cut short inside a value",
                  "<MYPLUGINSETTINGS wetDryMix=\"0.25\xe9\"/>"),
        document ("a stray continuation byte", "<MYPLUGINSETTINGS wetDryMix=\"0.25\" \x80=\"1\"/>"),
        document ("a zero byte spelled in two bytes",
                  "<MYPLUGINSETTINGS wetDryMix=\"0.25\" a=\"x\xc0\x80y\"/>"),
        document ("a character beyond the last code point",
                  "<MYPLUGINSETTINGS wetDryMix=\"0.25\" a=\"\xf4\x90\x80\x80\"/>"),
        document ("two million spaces inside the tag",
                  "<MYPLUGINSETTINGS wetDryMix=\"0.25\"" + std::string (2000000, ' ') + "/>"),
        document ("a value of 100000 entities",
                  "<MYPLUGINSETTINGS wetDryMix=\"0.25\" a=\"" + repeated ("&amp;", 100000) + "\"/>"),
        document ("100000 unknown entities",
                  "<MYPLUGINSETTINGS wetDryMix=\"0.25\" a=\"" + repeated ("&x;", 100000) + "\"/>"),
    };
}

// Ends in a space so that attributes can follow directly. It has no XML declaration, so the cases
// built on it alone also show that the declaration is optional.
const std::string tag = "<MYPLUGINSETTINGS ";

// Each case starts from distinctSettings(), and its change lists the fields that should move. A
// case without a change is still an accepted document: it must broadcast once, which sets it apart
// from a rejected block.
std::vector<BlockCase> acceptedBlocks()
{
    auto withSizes = [] (int w, int h)
    {
        // Captures by value because the returned function runs long after w and h have gone out of
        // scope.
        return [=] (Settings& s)
        {
            s.uiWidth = w;
            s.uiHeight = h;
        };
    };

    // The root tag matches in any case, but attribute names must match exactly. In the entity case
    // &#53; is the digit 5, so the value reads 0.75. 1e300 is finite as a double and gets limited
    // to 1, whereas 1e400 reads as infinite and leaves the parameter alone. Integer reading stops
    // at the first character that does not fit: 0x20 gives 0, 1e3 gives 1 and 260.9 gives 260. The
    // length of 32 in the garbage case is exactly the 18 characters of the tag plus the 14 of
    // shift="0.75"/>.
    return {
        document ("only shift", declaration + tag + "shift=\"0.75\"/>",
                  [] (Settings& s) { s.normalised[1] = 0.75f; }),
        document ("no declaration", tag + "shift=\"0.75\"/>", [] (Settings& s) { s.normalised[1] = 0.75f; }),
        document ("tag in lower case", "<mypluginsettings wetDryMix=\"0.25\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.25f; }),
        document ("tag in mixed case", "<MyPluginSettings wetDryMix=\"0.25\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.25f; }),
        document ("attribute names in another case",
                  tag + "WetDryMix=\"0.25\" wetdrymix=\"0.3\" SHIFT=\"0.75\" UIWIDTH=\"9\"/>"),
        document ("the parameter's name instead of wetDryMix", tag + "wetDry=\"0.25\"/>"),
        document (
            "every parameter and both sizes",
            tag +
                "wetDryMix=\"0.5\" shift=\"0.5\" delay=\"0.5\" sync=\"0.5\" feedback=\"0.5\" lowCut=\"0.5\" "
                "highCut=\"0.5\" stereo=\"0.5\" uiWidth=\"1\" uiHeight=\"2\"/>",
            [] (Settings& s)
            {
                // Half differs from all eight starting values, so an attribute that was not picked
                // up would show.
                s.normalised.fill (0.5f);
                s.uiWidth = 1;
                s.uiHeight = 2;
            }),
        document ("an empty element", tag + "/>"),
        document ("the first of two equal names counts", tag + "wetDryMix=\"0.25\" wetDryMix=\"0.75\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.25f; }),
        document ("any pluginVersion", tag + "pluginVersion=\"99\" shift=\"0.75\"/>",
                  [] (Settings& s) { s.normalised[1] = 0.75f; }),
        document ("a pluginVersion that is no number", tag + "pluginVersion=\"x\" shift=\"0.75\"/>",
                  [] (Settings& s) { s.normalised[1] = 0.75f; }),
        document ("children, comments and text are passed over",
                  tag + "shift=\"0.75\"><!-- note --><child "
                        "wetDryMix=\"0.9\"><b/></child>text<![CDATA[<x>]]></MYPLUGINSETTINGS>",
                  [] (Settings& s) { s.normalised[1] = 0.75f; }),
        document ("an entity in a value", tag + "shift=\"0.7&#53;\"/>",
                  [] (Settings& s) { s.normalised[1] = 0.75f; }),

        // Values: the framework's reading of a double, then the setter's limits.
        document ("a value that is no number reads 0", tag + "wetDryMix=\"abc\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.0f; }),
        document ("an empty value reads 0", tag + "wetDryMix=\"\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.0f; }),
        document ("a value above 1 is limited", tag + "wetDryMix=\"1.5\"/>",
                  [] (Settings& s) { s.normalised[0] = 1.0f; }),
        document ("a value below 0 is limited", tag + "wetDryMix=\"-0.5\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.0f; }),
        document ("exponent notation", tag + "wetDryMix=\" 2.5e-1\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.25f; }),
        document ("a plus sign", tag + "wetDryMix=\"+0.25\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.25f; }),
        document ("text after the number", tag + "wetDryMix=\"0.25 or so\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.25f; }),
        document ("beyond single precision, above", tag + "wetDryMix=\"1e300\"/>",
                  [] (Settings& s) { s.normalised[0] = 1.0f; }),
        document ("beyond single precision, below", tag + "wetDryMix=\"-1e300\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.0f; }),
        document ("an exponent too long for any number, negative", tag + "wetDryMix=\"1e-99999999999999\"/>",
                  [] (Settings& s) { s.normalised[0] = 0.0f; }),
        document ("an exponent with many leading zeros", tag + "shift=\"1e+00000000000000000000\"/>",
                  [] (Settings& s) { s.normalised[1] = 1.0f; }),
        document ("stereo above 1", tag + "stereo=\"7\"/>", [] (Settings& s) { s.normalised[7] = 1.0f; }),

        // Values that read as infinite or not-a-number never reach the engine.
        document ("infinity", tag + "wetDryMix=\"inf\" shift=\"-inf\" delay=\"1e400\" sync=\"-1e400\"/>"),
        document ("not a number", tag + "wetDryMix=\"nan\" shift=\"-NaN\"/>"),
        document ("an exponent too long for any number",
                  tag + "wetDryMix=\"1e99999999999999\" shift=\"5e+99999999999\"/>"),

        // Sizes: integer reading, stored as read.
        document ("a size that is no number reads 0", tag + "uiWidth=\"abc\" uiHeight=\"\"/>",
                  withSizes (0, 0)),
        document ("negative sizes", tag + "uiWidth=\"-40\" uiHeight=\"-1\"/>", withSizes (-40, -1)),
        document ("huge sizes saturate",
                  tag + "uiWidth=\"99999999999999999999\" uiHeight=\"-99999999999999999999\"/>",
                  withSizes (std::numeric_limits<int>::max(), std::numeric_limits<int>::min())),
        document ("sizes at the int limits", tag + "uiWidth=\"2147483647\" uiHeight=\"-2147483648\"/>",
                  withSizes (std::numeric_limits<int>::max(), std::numeric_limits<int>::min())),
        document ("sizes with signs, spaces and units", tag + "uiWidth=\" +12px\" uiHeight=\"260.9\"/>",
                  withSizes (12, 260)),
        document ("sizes in hexadecimal or exponent form", tag + "uiWidth=\"0x20\" uiHeight=\"1e3\"/>",
                  withSizes (0, 1)),
        document ("only the width", tag + "uiWidth=\"1000\"/>", [] (Settings& s) { s.uiWidth = 1000; }),

        // The wrapping: what is there is used, up to the first zero byte.
        whole ("a length field beyond the data", wrapped (goodDocument, 1000000),
               [] (Settings& s)
               {
                   // These are the four values goodDocument names. The length field claims 1000000
                   // bytes, yet the document is read from the data actually present.
                   s.normalised[0] = 0.25f;
                   s.normalised[1] = 0.75f;
                   s.uiWidth = 800;
                   s.uiHeight = 392;
               }),
        whole ("no final zero byte", wrapped (tag + "shift=\"0.75\"/>", -2, false),
               [] (Settings& s) { s.normalised[1] = 0.75f; }),
        whole ("a length that stops before garbage", wrapped (tag + "shift=\"0.75\"/>\xff\xfe<<<&", 32),
               [] (Settings& s) { s.normalised[1] = 0.75f; }),
        whole ("a zero byte before garbage",
               wrapped (tag + "shift=\"0.75\"/>" + std::string (1, '\0') + "\xff<<<"),
               [] (Settings& s) { s.normalised[1] = 0.75f; }),
    };
}

// Holds a processor set to distinctSettings() with a listener attached and its count at zero.
// Loading and dispatching go through load(), so the count can be checked straight afterwards
// without a running message loop.
class StateLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apply (processor, distinctSettings());
        processor.addChangeListener (&changes);
        // Delivers whatever construction and apply() left pending, and the count is zeroed after
        // that. In the opposite order, or without the dispatch, the first load could be credited
        // with an older message.
        processor.dispatchPendingMessages();
        changes.count = 0;
    }

    // The counter is declared after the processor and so is destroyed before it. Detaching it here
    // keeps the processor from holding a pointer to a dead listener.
    void TearDown() override { processor.removeChangeListener (&changes); }

    void load (const BlockCase& c)
    {
        // Passes the size the case claims, which for the first rejected cases differs from the
        // number of bytes in the block.
        processor.setStateInformation (c.block.getData(), c.sizeInBytes);
        processor.dispatchPendingMessages();
    }

    // The processor must hold distinctSettings() on entry, since that is what it is compared with
    // afterwards. Both halves matter: a loader that broadcast without changing a value would fail
    // on the count.
    void expectIgnored (const BlockCase& c)
    {
        load (c);
        EXPECT_EQ (settingsOf (processor), distinctSettings()) << c.name;
        EXPECT_EQ (changes.count, 0) << c.name;
        // Keeps an unexpected broadcast in one case from being reported again for the cases that
        // follow.
        changes.count = 0;
    }

    YsmerKestrane processor;
    ChangeCounter changes;
};

// Drops the 8 header bytes and the final zero, 9 bytes together. The block must hold at least 9
// bytes, because the subtraction is unsigned and would wrap.
std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}
} // namespace

TEST (ProcessorState, FreshInstanceSavesThisBlockByteForByte)
{
    YsmerKestrane processor;
    juce::MemoryBlock block (4096);
    block.fillWith (0x55); // previous contents are replaced, whatever their size
    processor.getStateInformation (block);

    // The long decimals are single-precision values written out as doubles, so 0.500075 appears as
    // 0.5000749826431274. A change to a default, to the attribute order or to the number
    // formatting breaks this test and alters what projects store.
    const std::string expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS pluginVersion=\"1\" wetDryMix=\"0.5\" "
        "shift=\"0.5000749826431274\" delay=\"0.0009900098666548729\" sync=\"0.0\" feedback=\"0.5\" "
        "lowCut=\"0.06040268391370773\" highCut=\"0.3311036825180054\" stereo=\"1.0\" uiWidth=\"530\" "
        "uiHeight=\"260\"/>";

    // An ASSERT because the checks below index into the block and need it to have this size: 8
    // bytes of header, the text and one zero.
    ASSERT_EQ (block.getSize(), expectedText.size() + 9);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    EXPECT_EQ (bytes[0], 'V');
    EXPECT_EQ (bytes[1], 'C');
    EXPECT_EQ (bytes[2], '2');
    EXPECT_EQ (bytes[3], '!');
    const juce::uint32 length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (textOf (block), expectedText);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST (ProcessorState, RoundTripRestoresEveryValueAndTheSizeExactly)
{
    YsmerKestrane original;
    Settings saved;
    // Chosen to strain the conversion to text and back: both ends of the range, a third, which has
    // no finite binary form, values very close to 0 and 1, and 2.0e-38, not far above the smallest
    // normal float.
    saved.normalised = { 0.0f, 1.0f, 1.0e-7f, 1.0f / 3.0f, 0.999999f, 0.123456789f, 2.0e-38f, 0.5000001f };
    saved.uiWidth = 1234;
    // A negative height shows that sizes are saved and restored as they stand, without a range
    // check.
    saved.uiHeight = -5;
    apply (original, saved);
    // Makes sure the setters kept the values exactly, so that a difference found later must come
    // from saving or loading.
    ASSERT_EQ (settingsOf (original), saved);

    juce::MemoryBlock block;
    original.getStateInformation (block);

    YsmerKestrane restored;
    ChangeCounter changes;
    restored.addChangeListener (&changes);
    restored.dispatchPendingMessages();
    changes.count = 0;

    restored.setStateInformation (block.getData(), (int) block.getSize());
    restored.dispatchPendingMessages();
    EXPECT_EQ (settingsOf (restored), saved);
    EXPECT_EQ (changes.count, 1);
    // Stereo was saved as 0.5000001, and exactly 0.5 would show "mono". The text therefore proves
    // that the tiny excess over a half survived.
    EXPECT_EQ (restored.getParameterText (7), "stereo");

    juce::MemoryBlock again;
    restored.getStateInformation (again);
    // Saving the restored instance must give the same bytes, which shows that repeated saving and
    // loading does not let the values drift.
    EXPECT_EQ (again, block);
    // The counter is destroyed before the processor, so it has to be detached first.
    restored.removeChangeListener (&changes);
}

TEST_F (StateLoading, BlocksThatFailTheTestsChangeNothing)
{
    for (const auto& c : rejectedBlocks())
        expectIgnored (c);

    // The claimed size is an ordinary positive one, so the null pointer itself has to be what
    // turns the call away.
    processor.setStateInformation (nullptr, 4096);
    processor.dispatchPendingMessages();
    EXPECT_EQ (settingsOf (processor), distinctSettings());
    EXPECT_EQ (changes.count, 0);
}

TEST_F (StateLoading, HostileBlocksAreIgnoredWhole)
{
    // Returning at all is part of the check, since these inputs aim at deep recursion, endless
    // expansion and reads past the end of the text.
    for (const auto& c : hostileBlocks())
        expectIgnored (c);
}

TEST_F (StateLoading, AcceptedDocumentsChangeWhatTheyNameAndBroadcastOnce)
{
    for (const auto& c : acceptedBlocks())
    {
        // The previous case was accepted and may have moved any setting, so each round starts
        // again from the known values, with pending messages delivered before the count is zeroed.
        apply (processor, distinctSettings());
        processor.dispatchPendingMessages();
        changes.count = 0;

        auto expected = distinctSettings();

        // Calling an empty std::function throws, hence the test. Such cases expect the starting
        // values unchanged.
        if (c.change)
            c.change (expected);

        load (c);
        EXPECT_EQ (settingsOf (processor), expected) << c.name;
        // Exactly one callback per accepted document, whether it names ten values or none.
        EXPECT_EQ (changes.count, 1) << c.name;
    }
}

TEST_F (StateLoading, SmallNestingThatTheParserTakesIsStillAccepted)
{
    // The guard against deep documents leaves room for a few levels of children.
    const std::string nested =
        tag + "shift=\"0.75\">" + repeated ("<a>", 20) + repeated ("</a>", 20) + "</MYPLUGINSETTINGS>";
    // With the root this makes 21 elements, well inside the limit of 64 that the edge test below
    // uses.
    load (document ("20 levels", nested));
    EXPECT_EQ (processor.getParameter (1), 0.75f);
    EXPECT_EQ (changes.count, 1);
}

// Each of the guard's limits on a settings document (its bytes, elements and entities), at its
// edge: a document exactly at the limit is read, one a byte, an element or an entity past it
// is ignored whole.
TEST_F (StateLoading, GuardLimitsHoldExactlyAtTheirEdge)
{
    const std::string open = tag + "shift=\"0.75\"";
    const std::string close = "</MYPLUGINSETTINGS>";
    // These repeat the loader's own limits. If a limit changes there, it has to change here as
    // well, or one side of the edge will fail.
    constexpr int maxBytes = 1 << 20, maxElements = 64, maxEntities = 64;

    // Pads with spaces inside the tag up to the wanted total. The opening part has 30 characters
    // and the ending 2, so the byte limit of 1048576 needs 1048544 spaces. The size is that of the
    // text alone, without the header and final zero.
    const auto withBytes = [&] (int size)
    { return open + std::string ((size_t) size - open.size() - 2, ' ') + "/>"; };
    // The root counts as an element too, so there is one child fewer than the count. The children
    // are siblings, which tests the number of elements apart from their depth.
    const auto withElements = [&] (int count) { return open + ">" + repeated ("<a/>", count - 1) + close; };
    // The entities sit in an attribute the settings do not use, so shift is still the one value
    // that changes.
    const auto withEntities = [&] (int count) { return open + " a=\"" + repeated ("&amp;", count) + "\"/>"; };

    const struct
    {
        const char* name;
        std::string atLimit, pastLimit;
    } limits[] = {
        { "bytes", withBytes (maxBytes), withBytes (maxBytes + 1) },
        { "elements", withElements (maxElements), withElements (maxElements + 1) },
        { "entities", withEntities (maxEntities), withEntities (maxEntities + 1) },
    };

    // Confirms that the padding arithmetic lands exactly on the limit; otherwise the byte case
    // could pass without testing the edge.
    ASSERT_EQ (limits[0].atLimit.size(), (size_t) maxBytes);

    for (const auto& limit : limits)
    {
        SCOPED_TRACE (limit.name);

        // The document past the limit goes first because expectIgnored() needs the starting
        // settings, and the accepted one then changes shift.
        expectIgnored (document ("one past the limit", limit.pastLimit));

        load (document ("at the limit", limit.atLimit));
        EXPECT_EQ (processor.getParameter (1), 0.75f);
        EXPECT_EQ (changes.count, 1);

        // Undoes the accepted load so that the next limit starts from distinctSettings() and a
        // zero count again.
        apply (processor, distinctSettings());
        processor.dispatchPendingMessages();
        changes.count = 0;
    }
}
