// The built CLAP module's state: the settings document the VST3 and LV2 keep, saved and loaded
// through the host's streams in whatever pieces the host reads and writes.

#include "ClapTestSupport.h"

#include <string>

using namespace ysmer::clap_test;

namespace
{
// Checks that a saved state survives the round trip and that unusable input leaves an instance as
// it was. These values are flushed into one instance, its state is saved as bytes, and a fresh
// instance that loads them must save the same bytes again. The second test loads into an active
// instance, then offers garbage and streams that fail.
const std::vector<ParamEvent> awayFromDefaults{ { 0, wetDryId, 0.2345678 },   { 0, shiftId, 0.8123457 },
                                                { 0, delayId, 0.6172839 },    { 0, syncId, 4.0 },
                                                { 0, feedbackId, 0.7037037 }, { 0, lowCutId, 0.1111111 },
                                                { 0, highCutId, 0.9012346 },  { 0, stereoId, 0.0 } };

// Cuts off the 8 header bytes and the closing zero. Nine bytes or fewer leave no document and give
// an empty string; 12 bytes give bytes 8 to 10.
std::string textOf (const std::vector<uint8_t>& state)
{
    return state.size() > 9 ? std::string (state.begin() + 8, state.end() - 1) : std::string();
}
} // namespace

TEST (ClapState, SavedLoadedIntoAFreshInstanceAndSavedAgainIsTheSame)
{
    auto first = makeInstance();
    ASSERT_TRUE (first->valid());
    first->flush (awayFromDefaults);
    const auto saved = first->saveState();
    ASSERT_GT (saved.size(), 9u);

    // The processor's own block: the framework's XML magic and length, the document, a zero.
    EXPECT_EQ (std::string (saved.begin(), saved.begin() + 4), "VC2!");
    // The length is little-endian: 0x2C, 0x01, 0, 0 is 300. The top byte is widened to unsigned
    // first, since a shift by 24 could reach the sign bit of an int.
    const uint32_t length = saved[4] | (saved[5] << 8) | (saved[6] << 16) | ((uint32_t) saved[7] << 24);
    EXPECT_EQ (length, saved.size() - 9);
    EXPECT_EQ (saved.back(), 0);
    const auto document = textOf (saved);
    EXPECT_NE (document.find ("<MYPLUGINSETTINGS pluginVersion=\"1\""), std::string::npos) << document;
    EXPECT_NE (document.find ("stereo=\"0.0\""), std::string::npos) << document;
    EXPECT_NE (document.find ("uiWidth=\"530\" uiHeight=\"260\""), std::string::npos) << document;

    // Pieces of 1 and 7 bytes split even the 8-byte header, so the load has to go on after short
    // reads.
    for (const size_t chunk : { (size_t) 1, (size_t) 7, (size_t) 4096 })
    {
        auto fresh = makeInstance();
        ASSERT_TRUE (fresh->valid());
        ASSERT_TRUE (fresh->loadState (saved, chunk));
        EXPECT_EQ (fresh->saveState(), saved) << "read in pieces of " << chunk;
        EXPECT_GE (fresh->rescans(), 1) << "the host is told the values changed";

        const auto* params = fresh->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        double value = 0.0;
        ASSERT_TRUE (params->get_value (fresh->plugin, shiftId, &value));
        // The value is expected back in single precision, hence the float literal widened to
        // double.
        EXPECT_EQ (value, (double) 0.8123457f);
        expectNoViolations (*fresh);
    }

    expectNoViolations (*first);
}

TEST (ClapState, LoadsWhileActiveAndRefusesWhatIsNoState)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto defaults = clap->saveState();
    ASSERT_TRUE (clap->activate (48000.0, 512));

    auto other = makeInstance();
    ASSERT_TRUE (other->valid());
    other->flush (awayFromDefaults);
    const auto changed = other->saveState();
    ASSERT_TRUE (clap->loadState (changed));
    EXPECT_EQ (clap->saveState(), changed);

    // Garbage changes nothing; a stream that fails is refused.
    const std::vector<uint8_t> garbage (100, 'x');
    clap->loadState (garbage);
    EXPECT_EQ (clap->saveState(), changed);

    const auto* state = clap->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    clap_istream_t failing{ nullptr, [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (state->load (clap->plugin, &failing));
    clap_ostream_t full{ nullptr,
                         [] (const clap_ostream_t*, const void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (state->save (clap->plugin, &full));
    // Were the two states equal, the load checks above would prove nothing.
    EXPECT_NE (defaults, changed);
    expectNoViolations (*clap);
}
