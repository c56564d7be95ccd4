// The editor in a Windows host: opened in a window of the host's, resized and closed while the
// audio runs and another thread moves the parameters, as a host's automation would.
#include "HostedFixture.h"

#include <atomic>
#include <thread>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The host's window: a plain top-level component on the desktop holding the editor.
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& e)
        : editor (e)
    {
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        setVisible (true);
    }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }
    juce::AudioProcessorEditor& editor;
};

// Audio blocks and parameter changes from two threads of their own until stopped.
struct Traffic
{
    explicit Traffic (juce::AudioPluginInstance& p)
        : plugin (p)
    {
        audio = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                while (!stop)
                {
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i)),
                            buffer.setSample (1, i, 0.0f);
                    processHosted (plugin, buffer);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            if (!std::isfinite (buffer.getSample (ch, i)))
                                broken = true;
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });
        automation = std::thread (
            [this]
            {
                auto params = pluginParameters (plugin);
                juce::Random random (42);
                while (!stop)
                {
                    params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                    ++changes;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    }
    ~Traffic()
    {
        stop = true;
        audio.join();
        automation.join();
    }
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{ false }, broken{ false };
    std::atomic<int> blocks{ 0 }, changes{ 0 };
    std::thread audio, automation;
};

} // namespace

TEST (WindowsHostedEditor, OpensResizesAndClosesWhileAudioAndAutomationRun)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    Traffic traffic (plugin);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 530);
        EXPECT_EQ (editor->getHeight(), 260);
        {
            HostWindow window (*editor);
            ASSERT_NE (window.getPeer(), nullptr);
            pump (150);
            editor->setSize (1060, 520);
            pump (150);
            EXPECT_EQ (editor->getWidth(), 1060);
            EXPECT_EQ (editor->getHeight(), 520);
            EXPECT_EQ (window.getWidth(), 1060);
            editor->setSize (353, 173);
            pump (150);
            EXPECT_EQ (editor->getWidth(), 353);
            editor->setSize (530, 260);
            pump (100);
            window.removeChildComponent (editor.get());
        }
        editor.reset();
        pump (50);
    }
    EXPECT_GT (traffic.blocks.load(), 10);
    EXPECT_GT (traffic.changes.load(), 10);
    EXPECT_FALSE (traffic.broken.load());
}
