// Instances made and released on a thread of the host's own, not the message thread, as some
// Windows hosts scan and open plug-ins: the module's factory asked directly, an instance
// initialised, one kept alive while others come and go, and the last one released there too.
#include "HostedFixture.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <thread>

using namespace Steinberg;

namespace
{
// Makes, initialises, terminates and releases one audio component; an empty text when all went
// well, else what failed.
juce::String makeAndRelease (IPluginFactory& factory)
{
    PClassInfo info{};
    if (factory.getClassInfo (0, &info) != kResultOk)
        return "no class 0";
    Vst::IComponent* component = nullptr;
    if (factory.createInstance (info.cid, Vst::IComponent::iid, (void**) &component) != kResultOk ||
        component == nullptr)
        return "createInstance failed";
    const bool initialised = component->initialize (nullptr) == kResultOk;
    component->terminate();
    component->release();
    return initialised ? juce::String() : "initialize failed";
}
} // namespace

TEST (WindowsHostedThreads, InstancesComeAndGoOnAHostThread)
{
    juce::String failure = "the thread did not run";
    std::thread host (
        [&failure]
        {
            ysmer::test::Vst3Module module (ysmer::test::bundleUnderTest());
            if (module.factory == nullptr)
                return;
            failure = makeAndRelease (*module.factory);
            PClassInfo info{};
            module.factory->getClassInfo (0, &info);
            Vst::IComponent* kept = nullptr;
            module.factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &kept);
            for (int i = 0; i < 5 && failure.isEmpty(); ++i)
                failure = makeAndRelease (*module.factory);
            if (kept != nullptr)
                kept->release();
            else if (failure.isEmpty())
                failure = "the kept instance was not made";
        });
    host.join();
    EXPECT_EQ (failure, juce::String());

    // The framework's own host on the message thread works on afterwards.
    auto hosted = ysmer::test::loadOrFail();
    EXPECT_NE (hosted.instance, nullptr);
}
