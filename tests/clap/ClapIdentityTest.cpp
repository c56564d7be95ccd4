// The built CLAP module as a host first meets it: its descriptor, ports, parameters and their
// texts, and the plug-in's own checks of which thread calls it.

#include "ClapTestSupport.h"

#include <cstring>
#include <limits>
#include <set>
#include <string>

using namespace ysmer::clap_test;

// Follows a host's path before any instance exists: module entry, factory, descriptor, and then
// two creations that must be refused.
TEST (ClapDescriptor, NamesTheProductItsMakerVersionAndFeatures)
{
    std::string error;
    const auto* entry = moduleEntry (error);
    ASSERT_NE (entry, nullptr) << error;
    EXPECT_EQ (entry->get_factory ("no such factory"), nullptr);

    const auto* factory =
        static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    // The factory holds one plug-in, so index 1 is the first past the end and must give null.
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    const auto& d = *factory->get_plugin_descriptor (factory, 0);
    EXPECT_TRUE (clap_version_is_compatible (d.clap_version));
    EXPECT_STREQ (d.id, "example.ysmer-dsp.YsmerKestrane");
    EXPECT_STREQ (d.name, "YsmerKestrane");
    EXPECT_STREQ (d.vendor, "Ysmer DSP, LLC");
    EXPECT_STREQ (d.url, "https://ysmer-dsp.example");
    EXPECT_STREQ (d.version, "1.2.8");
    ASSERT_NE (d.description, nullptr);
    EXPECT_GT (std::strlen (d.description), 10u);

    // The features come as an array of strings ended by a null pointer. Collecting them in a set
    // makes the comparison independent of their order.
    std::set<std::string> features;

    for (auto* const* feature = d.features; feature != nullptr && *feature != nullptr; ++feature)
        features.insert (*feature);

    EXPECT_EQ (features, (std::set<std::string>{ "audio-effect", "delay", "stereo" }));

    // Another ID, or a host of an incompatible version, gets no instance.
    clap_host_t host{};
    // Only the version is filled in. The host's callbacks stay null, so the refusal has to come
    // without calling any of them.
    host.clap_version = CLAP_VERSION;
    EXPECT_EQ (factory->create_plugin (factory, &host, "example.ysmer-dsp.Other"), nullptr);
    // The ID is the right one this time, so it can't be the reason for the refusal. CLAP counts
    // versions below 1.0.0 as incompatible.
    host.clap_version = { 0, 9, 0 };
    EXPECT_EQ (factory->create_plugin (factory, &host, d.id), nullptr);
}

TEST (ClapPorts, StereoToStereoAndOnRequestMonoToStereo)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* ports = clap->extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto* configs = clap->extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (ports, nullptr);
    ASSERT_NE (configs, nullptr);

    // Every use repeats the checks that the direction has exactly one port, that index 1 is past
    // the end and that the port is the main one. They therefore hold again after each change of
    // configuration, not just at the start.
    const auto portOf = [&] (bool isInput)
    {
        clap_audio_port_info_t info{};
        EXPECT_EQ (ports->count (clap->plugin, isInput), 1u);
        EXPECT_TRUE (ports->get (clap->plugin, 0, isInput, &info));
        EXPECT_FALSE (ports->get (clap->plugin, 1, isInput, &info));
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        return info;
    };

    EXPECT_EQ (portOf (true).channel_count, 2u);
    EXPECT_STREQ (portOf (true).port_type, CLAP_PORT_STEREO);
    EXPECT_EQ (portOf (false).channel_count, 2u);

    ASSERT_EQ (configs->count (clap->plugin), 2u);
    clap_audio_ports_config_t config{};
    // Configurations are listed by index but selected by ID, so the ID read here is what select
    // gets below.
    ASSERT_TRUE (configs->get (clap->plugin, 1, &config));
    EXPECT_EQ (config.main_input_channel_count, 1u);
    EXPECT_EQ (config.main_output_channel_count, 2u);
    EXPECT_FALSE (configs->select (clap->plugin, 7));

    ASSERT_TRUE (configs->select (clap->plugin, config.id));
    EXPECT_EQ (portOf (true).channel_count, 1u);
    EXPECT_STREQ (portOf (true).port_type, CLAP_PORT_MONO);
    EXPECT_EQ (portOf (false).channel_count, 2u);

    // Once active the ports stay as they are.
    ASSERT_TRUE (clap->activate (48000.0, 512));
    // The same call is refused while active and accepted after deactivate, so activation is the
    // only thing that can block it. The two input channels read back afterwards show that ID 0 is
    // the stereo configuration.
    EXPECT_FALSE (configs->select (clap->plugin, 0));
    clap->deactivate();
    EXPECT_TRUE (configs->select (clap->plugin, 0));
    EXPECT_EQ (portOf (true).channel_count, 2u);
    expectNoViolations (*clap);
}

TEST (ClapParams, TheEightAndBypassUnderTheirVst3Ids)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->count (clap->plugin), 9u);

    struct Expected
    {
        clap_id id;
        const char* name;
        bool stepped;
        double maxValue, defaultValue;
    };

    // The rows stand in the order get_info must list the parameters, with the bypass last although
    // its ID is the lowest. Sync alone has a range of 0 to 23; the others run from 0 to 1. The low
    // cut's default of 0.0604 is 200 Hz on a straight line from 20 to 3000 Hz: 20 + 0.0604 x 2980.
    const Expected expected[] = {
        { 48, "wetDry", false, 1.0, 0.5 },         { 49, "shift", false, 1.0, 0.500075 },
        { 50, "delay", false, 1.0, 0.0009900099 }, { 51, "sync", true, 23.0, 0.0 },
        { 52, "feedback", false, 1.0, 0.5 },       { 53, "lowCut", false, 1.0, 0.060402684 },
        { 54, "highCut", false, 1.0, 0.33110368 }, { 55, "stereo", true, 1.0, 1.0 },
        { 8, "Bypass", true, 1.0, 0.0 },
    };

    for (uint32_t index = 0; index < 9; ++index)
    {
        const auto& e = expected[index];
        clap_param_info_t info{};
        ASSERT_TRUE (params->get_info (clap->plugin, index, &info));
        EXPECT_EQ (info.id, e.id) << index;
        EXPECT_STREQ (info.name, e.name);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, e.stepped) << e.name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, e.id == bypassId) << e.name;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << e.name;
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, e.maxValue) << e.name;
        // The tolerance covers the rounding of the table's decimals and of values held as float,
        // which near 0.5 is about 3e-8.
        EXPECT_NEAR (info.default_value, e.defaultValue, 1e-7) << e.name;

        // -1 lies outside every range, so a call that returned true without writing the value
        // would fail the comparison.
        double value = -1.0;
        ASSERT_TRUE (params->get_value (clap->plugin, e.id, &value));
        EXPECT_NEAR (value, e.defaultValue, 1e-7) << e.name;
    }

    clap_param_info_t none{};
    EXPECT_FALSE (params->get_info (clap->plugin, 9, &none));
    double value = 0.0;
    // 47 and 56 are the neighbours of the run of IDs 48 to 55, so an ID check that is off by one
    // at either end shows here.
    EXPECT_FALSE (params->get_value (clap->plugin, 47, &value));
    EXPECT_FALSE (params->get_value (clap->plugin, 56, &value));
    expectNoViolations (*clap);
}

TEST (ClapParams, TextOfEveryAskedValueNotOnlyTheCurrentOne)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    struct Case
    {
        clap_id id;
        double value;
        const char* text;
    };

    // Values are in the range the parameter shows the host, so sync is asked at 11.5 and not at
    // 0.5. Its fractions keep their text although the parameter is stepped. The shift texts follow
    // a fifth power around the middle: 0.25 maps to -0.5, whose fifth power is -0.03125, and times
    // 1000 Hz that is -31.25 Hz. Stereo still reads "mono" at exactly 0.5.
    const Case cases[] = {
        { wetDryId, 0.0, "0.0 %" },      { wetDryId, 0.25, "25.0 %" },    { wetDryId, 0.5, "50.0 %" },
        { wetDryId, 1.0, "100.0 %" },    { shiftId, 0.0, "-1000.00 Hz" }, { shiftId, 0.25, "-31.25 Hz" },
        { shiftId, 0.5, "0.00 Hz" },     { shiftId, 1.0, "1000.00 Hz" },  { delayId, 0.0, "0.01 ms" },
        { delayId, 0.5, "100.00 ms" },   { delayId, 1.0, "1000.00 ms" },  { syncId, 0.0, "0.00" },
        { syncId, 5.75, "5.75" },        { syncId, 11.5, "11.50" },       { syncId, 23.0, "23.00" },
        { feedbackId, 0.0, "0.00 %" },   { feedbackId, 0.25, "25.00 %" }, { feedbackId, 0.5, "50.00 %" },
        { feedbackId, 1.0, "100.00 %" }, { lowCutId, 0.0, "20 Hz" },      { lowCutId, 0.5, "1510 Hz" },
        { lowCutId, 1.0, "3000 Hz" },    { highCutId, 0.0, "50 Hz" },     { highCutId, 1.0, "15000 Hz" },
        { stereoId, 0.0, "mono" },       { stereoId, 0.25, "mono" },      { stereoId, 0.5, "mono" },
        { stereoId, 1.0, "stereo" },     { bypassId, 0.0, "Off" },        { bypassId, 1.0, "On" },
    };

    // Away from the values asked, so that the current value's text would show.
    clap->flush ({ { 0, wetDryId, 0.7 }, { 0, shiftId, 0.9 }, { 0, syncId, 3.0 }, { 0, stereoId, 0.0 } });

    for (const auto& c : cases)
    {
        // The starting text matches no expected one, so a call that succeeds without writing is
        // caught.
        char text[CLAP_NAME_SIZE] = "unwritten";
        ASSERT_TRUE (params->value_to_text (clap->plugin, c.id, c.value, text, sizeof (text))) << c.id;
        EXPECT_STREQ (text, c.text) << "parameter " << c.id << " at " << c.value;
    }

    // A short buffer gets as much as fits, terminated.
    char shortText[4] = {};
    // The full text is "-1000.00 Hz". Four bytes hold three characters and the terminator, and the
    // cut text still counts as success.
    ASSERT_TRUE (params->value_to_text (clap->plugin, shiftId, 0.0, shortText, sizeof (shortText)));
    EXPECT_STREQ (shortText, "-10");
    expectNoViolations (*clap);
}

TEST (ClapParams, TypedTextsReadAsTheEditorReadsThem)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    struct Case
    {
        clap_id id;
        const char* text;
        double value, tolerance;
    };

    // The shift rows invert the fifth power: 100 Hz is 0.1 of the range, its fifth root is
    // 0.63096, and (1 + 0.63096) / 2 is 0.81548. -100 mirrors that to 0.18452. Signs, spaces and a
    // missing unit don't change the result. Numbers beyond the range end at its limits, and "abc"
    // reads as 0. "1,5" gives 0 for the low cut however the comma is read, since 1, 1.5 and 15 all
    // lie below 20 Hz. A tolerance of 0 demands the exact value.
    const Case cases[] = {
        { shiftId, "100 Hz", 0.81548, 1e-4 },
        { shiftId, "+100", 0.81548, 1e-4 },
        { shiftId, "  + 100Hz", 0.81548, 1e-4 },
        { shiftId, "-100", 0.18452, 1e-4 },
        { delayId, "100 ms", 0.5, 1e-3 },
        { wetDryId, "150", 1.0, 0.0 },
        { wetDryId, "-5", 0.0, 0.0 },
        { wetDryId, "abc", 0.0, 0.0 },
        { wetDryId, "", 0.0, 0.0 },
        { lowCutId, "1,5", 0.0, 0.0 },
        { feedbackId, "25 %", 0.25, 1e-6 },
        { syncId, "11.5", 11.5, 1e-5 },
        { stereoId, "mono", 0.0, 0.0 },
        { stereoId, "stereo", 1.0, 0.0 },
        { bypassId, "On", 1.0, 0.0 },
        { bypassId, "Off", 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        double value = -7.0;
        ASSERT_TRUE (params->text_to_value (clap->plugin, c.id, c.text, &value)) << c.text;
        EXPECT_NEAR (value, c.value, c.tolerance) << "parameter " << c.id << " from \"" << c.text << "\"";
    }

    double value = 0.0;
    // The text is a plain number, so only the unknown ID can make this fail.
    EXPECT_FALSE (params->text_to_value (clap->plugin, 99, "1", &value));
    expectNoViolations (*clap);
}

TEST (ClapParams, FlushedValuesAreTheValuesReadBack)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // The instance is never activated here: a flush alone must bring the values in. 7.0 is
    // deliberately beyond the mix's maximum of 1.
    clap->flush ({ { 0, shiftId, 0.8 }, { 0, syncId, 15.0 }, { 0, bypassId, 1.0 }, { 0, wetDryId, 7.0 } });

    const auto valueOf = [&] (clap_id id)
    {
        double value = -1.0;
        EXPECT_TRUE (params->get_value (clap->plugin, id, &value));
        return value;
    };

    // The value passes through a float, and 0.8f is not the double 0.8 but about 0.800000012.
    // Without the cast this exact comparison would fail.
    EXPECT_EQ (valueOf (shiftId), (double) 0.8f);
    // 15.0 is exact in a float, so the tolerance is there for a conversion of the 0 to 23 range on
    // the way.
    EXPECT_NEAR (valueOf (syncId), 15.0, 1e-5);
    EXPECT_EQ (valueOf (bypassId), 1.0);
    EXPECT_EQ (valueOf (wetDryId), 1.0); // out of range is limited
    expectNoViolations (*clap);
}

TEST (ClapExtensions, NoLatencyAnEndlessTailAndEitherRenderMode)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* latency = clap->extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    // CLAP takes a tail of INT32_MAX or more as endless, which is why the check below is a lower
    // bound and not an equality.
    const auto* tail = clap->extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    const auto* render = clap->extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);
    ASSERT_NE (render, nullptr);
    EXPECT_EQ (clap->extension<void> ("clap.no-such-extension"), nullptr);

    ASSERT_TRUE (clap->activate (48000.0, 512));
    EXPECT_EQ (latency->get (clap->plugin), 0u);
    // The noise trace goes round the loop with every repeat: the echo never falls silent.
    EXPECT_GE (tail->get (clap->plugin), (uint32_t) std::numeric_limits<int32_t>::max());
    clap->deactivate();

    EXPECT_FALSE (render->has_hard_realtime_requirement (clap->plugin));
    EXPECT_TRUE (render->set (clap->plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render->set (clap->plugin, CLAP_RENDER_REALTIME));
    // 5 is neither of the two render modes, so it must be refused rather than taken as one of
    // them.
    EXPECT_FALSE (render->set (clap->plugin, 5));
    expectNoViolations (*clap);
}

// The plug-in asks the host's thread check and refuses what comes from the wrong thread.
TEST (ClapThreads, CallsFromTheWrongThreadAreRefused)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto* state = clap->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    const auto* ports = clap->extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto* p = clap->plugin;

    clap->onAudioThread (
        [&]
        {
            // The count calls have no way to report an error, so a refusal shows as 0. On the main
            // thread the same calls give 9 parameters and 1 input port.
            EXPECT_EQ (params->count (p), 0u);
            EXPECT_EQ (ports->count (p, true), 0u);
            // The rate and block sizes are ordinary ones, which leaves the thread as the reason
            // for the refusal.
            EXPECT_FALSE (p->activate (p, 48000.0, 1, 512));
            // This stream accepts every byte it is offered, so a failed save can't be blamed on
            // the writing.
            clap_ostream_t stream{ nullptr,
                                   [] (const clap_ostream_t*, const void*, uint64_t size) -> int64_t
                                   { return (int64_t) size; } };
            EXPECT_FALSE (state->save (p, &stream));
        });

    // Activated from the main thread, as CLAP requires, so that the calls below are not refused
    // for an inactive plug-in.
    ASSERT_TRUE (clap->activate (48000.0, 64));
    // Processing belongs to the audio thread.
    float silence[64] = {}, left[64], right[64];
    clap_audio_buffer_t in{}, out{};
    // Both input channels share one silent buffer, while each output has its own. The cast below
    // is needed because CLAP's buffer has a single pointer type for inputs and outputs and it
    // isn't const.
    const float* ins[] = { silence, silence };
    float* outs[] = { left, right };
    in.data32 = const_cast<float**> (ins);
    in.channel_count = 2;
    out.data32 = outs;
    out.channel_count = 2;
    clap_process_t block{};
    block.frames_count = 64;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = block.audio_outputs_count = 1;
    EXPECT_EQ (p->process (p, &block), CLAP_PROCESS_ERROR);
    // The plug-in is active and processing hasn't been started, so a start would be in order here
    // but for the thread.
    EXPECT_FALSE (p->start_processing (p));
    clap->deactivate();
    expectNoViolations (*clap);
}
