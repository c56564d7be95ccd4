#pragma once

// The desktop application's window: the framework's standalone window (its title bar, the
// editor, the muted-input bar and the audio settings), with the plug-in's presets in its
// Options menu: the factory presets, and loading a preset or state file. The chosen preset is
// saved at once as the state the application restores at its next start.

// The same headers, in the same order, as the framework's own standalone application file.
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class YsmerKestrane;

class YsmerKestraneStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    YsmerKestraneStandaloneWindow (const juce::String& title, juce::PropertiesFile& settings,
                                   const juce::Array<PluginInOuts>& channels);
    ~YsmerKestraneStandaloneWindow() override;

private:
    // The Options button's menu: the framework's items with the presets among them.
    void buttonClicked (juce::Button*) override;
    void menuItemChosen (int itemId);

    void applyFactoryPreset (int presetIndex);
    void chooseSettingsFile();
    void loadSettingsFile (const juce::File& file);
    // The current settings become the saved state, written to the settings file now.
    void keepAsSavedState();

    // The factory preset the parameters are set to now, or -1.
    int currentFactoryPreset();
    YsmerKestrane* processor() const;

    juce::PropertiesFile& settings;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YsmerKestraneStandaloneWindow)
};
