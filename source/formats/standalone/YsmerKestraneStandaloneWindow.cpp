// Owns the application window's Options menu and what its preset items do.
#include "YsmerKestraneStandaloneWindow.h"

#include "YsmerKestraneSettingsFile.h"
#include "YsmerKestraneStandalonePlatform.h"

#include <YPlug_KestranePresets.h>
#include <YsmerKestrane2016.h>

#include <cstdio>

namespace
{
using Presets = YPlug_KestranePresets;

// The framework's own items keep their numbers (its handleMenuResult); ours come after them.
enum MenuItem
{
    audioSettingsItem = 1,
    saveStateItem = 2,
    resetItem = 4,
    loadFileItem = 10,
    firstFactoryPresetItem = 100
};

// The settings file's entry for the last preset file loaded, where the file chooser opens next.
constexpr const char* lastPresetFileKey = "lastPresetFile";
} // namespace

YsmerKestraneStandaloneWindow::YsmerKestraneStandaloneWindow (const juce::String& title,
                                                              juce::PropertiesFile& settingsFile,
                                                              const juce::Array<PluginInOuts>& channels)
    : juce::StandaloneFilterWindow (
          title,
          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          &settingsFile, false, juce::String(), nullptr, channels)
    , settings (settingsFile)
{
}

YsmerKestraneStandaloneWindow::~YsmerKestraneStandaloneWindow() = default;

YsmerKestrane* YsmerKestraneStandaloneWindow::processor() const
{
    return dynamic_cast<YsmerKestrane*> (getAudioProcessor());
}

void YsmerKestraneStandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu factoryPresets;
    const int current = currentFactoryPreset();
    for (int i = 0; i < Presets::numPresets; ++i)
        factoryPresets.addItem (firstFactoryPresetItem + i, Presets::presets[i].name, true, i == current);

    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addSubMenu ("Factory presets", factoryPresets);
    menu.addItem (loadFileItem, "Load preset file...");
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addSeparator();
    menu.addItem (resetItem, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(),
                        juce::ModalCallbackFunction::forComponent (
                            +[] (int result, YsmerKestraneStandaloneWindow* window)
                            {
                                if (window != nullptr && result != 0)
                                    window->menuItemChosen (result);
                            },
                            this));
}

void YsmerKestraneStandaloneWindow::menuItemChosen (int itemId)
{
    if (itemId >= firstFactoryPresetItem && itemId < firstFactoryPresetItem + Presets::numPresets)
        applyFactoryPreset (itemId - firstFactoryPresetItem);
    else if (itemId == loadFileItem)
        chooseSettingsFile();
    else
        handleMenuResult (itemId);
}

int YsmerKestraneStandaloneWindow::currentFactoryPreset()
{
    auto* kestrane = processor();
    if (kestrane == nullptr)
        return -1;

    for (int i = 0; i < Presets::numPresets; ++i)
    {
        const auto values = Presets::NormalisedValues (Presets::presets[i], kestrane->engine);
        bool same = true;
        for (int p = 0; p < YPlug_Kestrane::numParameters; ++p)
            same = same && kestrane->getParameter (p) == values[(size_t) p];
        if (same)
            return i;
    }
    return -1;
}

// The table's values through the processor's own setter, as a saved state's are; the editor
// follows through the processor's change broadcast, at the size the user has given it.
void YsmerKestraneStandaloneWindow::applyFactoryPreset (int presetIndex)
{
    auto* kestrane = processor();
    if (kestrane == nullptr)
        return;

    const auto values = Presets::NormalisedValues (Presets::presets[presetIndex], kestrane->engine);
    for (int p = 0; p < YPlug_Kestrane::numParameters; ++p)
        kestrane->setParameter (p, values[(size_t) p]);

    keepAsSavedState();
}

void YsmerKestraneStandaloneWindow::chooseSettingsFile()
{
    // Where the last preset file came from, or else the plug-in's preset folder.
    juce::File start (settings.getValue (lastPresetFileKey));
    if (!start.getParentDirectory().isDirectory())
    {
        start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        if (!start.isDirectory())
            start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        for (const auto& folder : ysmer::standalone::presetFolders())
            if (folder.isDirectory())
            {
                start = folder;
                break;
            }
    }

    fileChooser =
        std::make_unique<juce::FileChooser> ("Load a preset file (.vstpreset) or a saved state", start, "*");
    fileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safeThis = SafePointer<YsmerKestraneStandaloneWindow> (this)] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();
            if (safeThis == nullptr)
                return;
            // The framework's own file dialog, closed by choosing a file, leaves its pixels on
            // the window on a display without a window manager (the window is not repainted
            // where the dialog was): the whole window is painted again once the dialog is gone.
            juce::MessageManager::callAsync (
                [safeThis]
                {
                    if (safeThis != nullptr)
                        safeThis->repaint();
                });
            if (file != juce::File())
                safeThis->loadSettingsFile (file);
        });
}

void YsmerKestraneStandaloneWindow::loadSettingsFile (const juce::File& file)
{
    settings.setValue (lastPresetFileKey, file.getFullPathName());

    auto read = ysmer::standalone::readSettingsFile (file);
    auto* kestrane = processor();
    if (kestrane == nullptr)
        return;

    if (!read.settingsBlock)
    {
        // On the terminal too, beside the application's other lines, for whoever started it there.
        std::fprintf (stderr, "%s: cannot load \"%s\": %s The settings are unchanged.\n", JucePlugin_Name,
                      file.getFullPathName().toRawUTF8(), read.problem.toRawUTF8());
        std::fflush (stderr);
        // In the window's own look, the framework's; in the plug-in's (the process's default once
        // the editor exists) its button would not fit its text.
        auto* alert = new juce::AlertWindow ("Cannot load the preset file",
                                             file.getFileName() + ": " + read.problem +
                                                 "\n\nThe current settings are unchanged.",
                                             juce::MessageBoxIconType::WarningIcon, this);
        alert->setLookAndFeel (&getLookAndFeel());
        alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey),
                          juce::KeyPress (juce::KeyPress::escapeKey));
        alert->enterModalState (true, nullptr, true);
        return;
    }

    // The sound only: the window stays at the size the user has given it, whatever size the
    // file was saved with.
    auto document = juce::AudioProcessor::getXmlFromBinary (read.settingsBlock->getData(),
                                                            (int) read.settingsBlock->getSize());
    if (document == nullptr)
        return;
    document->removeAttribute ("uiWidth");
    document->removeAttribute ("uiHeight");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*document, block);
    kestrane->setStateInformation (block.getData(), (int) block.getSize());

    keepAsSavedState();
}

void YsmerKestraneStandaloneWindow::keepAsSavedState()
{
    pluginHolder->savePluginState();
    settings.saveIfNeeded();
}
