// Test entry point for the LV2 tests: lilv finds the plug-in through LV2_PATH, which points at
// the bundle this build produced (never at ~/.lv2), unless YSMER_TEST_LV2_PATH names another
// folder (for checking an installed copy). The test thread is the framework's message thread for
// the VST3 host that the state comparison uses.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    const char* overridePath = std::getenv ("YSMER_TEST_LV2_PATH");
    const std::string bundle = YSMER_LV2_BUNDLE;
    const std::string folder = overridePath != nullptr ? overridePath : bundle.substr (0, bundle.rfind ('/'));
    ::setenv ("LV2_PATH", folder.c_str(), 1);

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
