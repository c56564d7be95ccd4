// The module's factory as a VST3 host reads it, straight from the bundle's
// shared object: factory information, the two classes and their IDs.
#include "HostedFixture.h"
#include "Vst3Module.h"

namespace
{
using namespace Steinberg;

// The class ID rule for a VST3 build that may replace a VST2 build: three
// letters, the plug-in code, and the first nine bytes of the lower-cased name.
juce::String expectedClassIdHex (const char* letters, const char* pluginCode, const char* name)
{
    juce::String hex;

    for (int i = 0; i < 3; ++i)
        hex << juce::String::toHexString ((int) (unsigned char) letters[i]).paddedLeft ('0', 2);

    for (int i = 0; i < 4; ++i)
        hex << juce::String::toHexString ((int) (unsigned char) pluginCode[i]).paddedLeft ('0', 2);

    const size_t nameLength = std::strlen (name);

    for (size_t i = 0; i < 9; ++i)
    {
        auto c = i < nameLength ? (unsigned char) name[i] : (unsigned char) 0;

        if (c >= 'A' && c <= 'Z')
            c = (unsigned char) (c - 'A' + 'a');

        hex << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
    }

    return hex.toUpperCase();
}

} // namespace

TEST (HostedFactory, ReportsVendorAndTwoClassesWithIdsFromThePluginCode)
{
    ysmer::test::Vst3Module module (ysmer::test::bundleUnderTest());
    ASSERT_TRUE (module.opened) << "the bundle's module did not load";
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo{};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Ysmer DSP, LLC");
    EXPECT_STREQ (factoryInfo.url, "https://ysmer-dsp.example");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, 16);

    ASSERT_EQ (module.factory->countClasses(), 2);

    struct Expected
    {
        const char* category;
        const char* letters;
    };

    const Expected expected[] = { { "Audio Module Class", "VST" }, { "Component Controller Class", "VSE" } };

    for (int i = 0; i < 2; ++i)
    {
        PClassInfo info{};
        ASSERT_EQ (module.factory->getClassInfo (i, &info), kResultOk);
        SCOPED_TRACE (expected[i].category);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "YsmerKestrane");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (ysmer::test::classIdHex (info.cid),
                   expectedClassIdHex (expected[i].letters, "Kstn", "YsmerKestrane"));
    }

    // The same rule written out once: 'VST', 'Kstn', "ysmerkest".
    {
        PClassInfo info{};
        ASSERT_EQ (module.factory->getClassInfo (0, &info), kResultOk);
        EXPECT_EQ (ysmer::test::classIdHex (info.cid), "5653544B73746E79736D65726B657374");
    }

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
    ASSERT_NE (factory2, nullptr);

    for (int i = 0; i < 2; ++i)
    {
        PClassInfo2 info{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.subCategories, "Fx|Delay");
        EXPECT_STREQ (info.vendor, "Ysmer DSP, LLC");
        EXPECT_STREQ (info.version, "1.2.8");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");
        EXPECT_EQ (info.classFlags, 0u);
    }

    factory2->release();
}
