// The hand-over of derived quantities between two writers, played step by step. A derived
// quantity (delay target, phase increment, wet mix, ...) may be recomputed by the message
// thread and the audio thread at once, each from inputs the other is changing. The engine's
// publication window seam stops the first writer after it has read its inputs and before it
// stores its result; the test runs the whole second writer right there, then lets the first go
// on. Whatever the first writer stores from its stale inputs must be replaced, so the quantity
// ends computed from the newest inputs. The thread test beside this one only rarely hits that
// window; here it is hit every time.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

using EngineTest::MakeEngine;

namespace
{
using Step = void (*) (YPlug_Kestrane&);

// Plays the second writer inside the first publication window it is given, once.
struct OtherWriter
{
    Step write = nullptr;
    int windows = 0;

    static void Enter (void* context, YPlug_Kestrane& engine)
    {
        auto& self = *static_cast<OtherWriter*> (context);
        ++self.windows;
        if (const Step step = std::exchange (self.write, nullptr))
            step (engine);
    }
};

struct HandOverCase
{
    const char* name;
    Step setUp;  // before the race, without the seam
    Step first;  // the writer that is stopped inside its publication window
    Step second; // the writer that runs to the end inside that window
    Step check;  // the quantities computed from the newest inputs
};

void PrintTo (const HandOverCase& c, std::ostream* os)
{
    *os << c.name;
}

void Nothing (YPlug_Kestrane&) {}

const HandOverCase cases[] = {
    { "delay knob while the rate changes", Nothing,
      [] (YPlug_Kestrane& e) { e.SetParameter (2, 1.0f); }, // 1000 ms
      [] (YPlug_Kestrane& e) { e.SetSampleRate (96000); },
      [] (YPlug_Kestrane& e) { EXPECT_NEAR (e.delayTarget.load(), 96000.0f, 0.1f); } },

    { "rate change while the delay knob moves", Nothing, [] (YPlug_Kestrane& e) { e.SetSampleRate (96000); },
      [] (YPlug_Kestrane& e) { e.SetParameter (2, 1.0f); },
      [] (YPlug_Kestrane& e) { EXPECT_NEAR (e.delayTarget.load(), 96000.0f, 0.1f); } },

    { "host tempo while the sync note changes",
      [] (YPlug_Kestrane& e) { e.SetParameter (3, 6.0f / 23.0f); }, // "1/4"
      [] (YPlug_Kestrane& e) { e.SetHostTempo (60.0f); },
      [] (YPlug_Kestrane& e) { e.SetParameter (3, 8.0f / 23.0f); }, // "4/4"
      [] (YPlug_Kestrane& e)
      {
          EXPECT_EQ (e.syncIndex.load(), 7);
          EXPECT_EQ (e.delayTarget.load(), 192000.0f); // four beats of a second at 48000 Hz
      } },

    { "sync note from two writers", Nothing, [] (YPlug_Kestrane& e) { e.SetParameter (3, 5.0f / 23.0f); },
      [] (YPlug_Kestrane& e) { e.SetParameter (3, 9.0f / 23.0f); }, // "8/4"
      [] (YPlug_Kestrane& e)
      {
          EXPECT_EQ (e.syncIndex.load(), 8);
          EXPECT_EQ (e.delayTarget.load(), 192000.0f); // eight beats at 120 BPM
      } },

    { "shift knob while the rate changes", Nothing,
      [] (YPlug_Kestrane& e) { e.SetParameter (1, 1.0f); }, // +1000 Hz
      [] (YPlug_Kestrane& e) { e.SetSampleRate (96000); },
      [] (YPlug_Kestrane& e) { EXPECT_NEAR (e.phaseIncrement.load(), 44739243, 8); } }, // 1000 * 2^32 / 96000

    { "wet mix from two writers", Nothing, [] (YPlug_Kestrane& e) { e.SetParameter (0, 0.2f); },
      [] (YPlug_Kestrane& e) { e.SetParameter (0, 0.9f); },
      [] (YPlug_Kestrane& e) { EXPECT_NEAR (e.wetMix.load(), 0.9f, 1e-6f); } },

    { "feedback from two writers", Nothing, [] (YPlug_Kestrane& e) { e.SetParameter (4, 0.0f); },
      [] (YPlug_Kestrane& e) { e.SetParameter (4, 1.0f); },
      [] (YPlug_Kestrane& e) { EXPECT_NEAR (e.feedbackGain.load(), 0.5f, 1e-7f); } },

    { "output mode from two writers", Nothing, [] (YPlug_Kestrane& e) { e.SetParameter (7, 0.75f); },
      [] (YPlug_Kestrane& e) { e.SetParameter (7, 0.25f); },
      [] (YPlug_Kestrane& e)
      {
          EXPECT_EQ (e.upperWeight.load(), 1.0f); // mono
          EXPECT_EQ (e.lowerWeight.load(), 0.0f);
      } },
};

class PublicationWindow : public ::testing::TestWithParam<HandOverCase>
{
};

TEST_P (PublicationWindow, QuantityEndsOnTheNewestInputs)
{
    const HandOverCase c = GetParam();
    auto engine = MakeEngine();
    c.setUp (*engine);

    OtherWriter other;
    other.write = c.second;
    engine->publishWindow = { &OtherWriter::Enter, &other };
    c.first (*engine);
    engine->publishWindow = {};

    ASSERT_EQ (other.write, nullptr) << "the first writer published nothing";
    // The first writer's window, the second writer's own, and the first writer's second round
    // after its re-check found an input replaced.
    EXPECT_GE (other.windows, 3);
    c.check (*engine);
}

INSTANTIATE_TEST_SUITE_P (Races, PublicationWindow, ::testing::ValuesIn (cases));

// Without a second writer every quantity is published once and left alone.
TEST (PublicationWindow, QuietPublicationIsNotRepeated)
{
    auto engine = MakeEngine();
    OtherWriter other;
    engine->publishWindow = { &OtherWriter::Enter, &other };
    engine->SetParameter (2, 0.5f);
    engine->publishWindow = {};
    EXPECT_EQ (other.windows, 1);
}
} // namespace
