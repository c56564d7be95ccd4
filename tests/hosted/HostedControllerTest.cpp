// The edit controller as a host written on the VST3 interfaces alone meets it, straight from the
// bundle's module: one object whichever of its interfaces the host holds, the same texts and
// typed-text readings on every path to it, and what the parameter and unit checks of a VST3
// validator look at (infos, IDs, bypass, round trips, MIDI mapping, units, state).
#include "HostedFixture.h"
#include "ParameterTexts.h"

// The interfaces' own headers are not written for this project's warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wextra"
#include "Vst3Module.h"
#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>
#pragma GCC diagnostic pop

#include <limits>
#include <set>

using namespace ysmer;
using namespace ysmer::test;
using namespace Steinberg;

namespace
{
constexpr int numParameters = YPlug_Kestrane::numParameters;
constexpr Vst::ParamID bypassId = 8;

Vst::ParamID idOf (int index)
{
    return (Vst::ParamID) ('0' + index);
}

juce::String textOf (const Vst::String128 text)
{
    return juce::String (
        juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

template <typename Interface>
Owned<Interface> ask (FUnknown* object)
{
    Interface* result = nullptr;

    if (object == nullptr || object->queryInterface (Interface::iid, (void**) &result) != kResultOk)
        return {};

    return Owned<Interface> (result);
}

// The framework's controller takes the component's state and keeps no state of its own; its
// base class answers both as not implemented, which hosts take as done.
bool answered (tresult result)
{
    return result == kResultOk || result == kNotImplemented;
}

// What a host puts between the component and the controller: many connect them directly,
// others (the SDK's own validator among them) through a proxy of their own that only passes
// messages on, so neither side can reach into the other.
enum class Connection
{
    direct,
    proxied
};

class ConnectionProxy final : public Vst::IConnectionPoint
{
public:
    explicit ConnectionProxy (Vst::IConnectionPoint& destinationToUse)
        : destination (destinationToUse)
    {
        FUNKNOWN_CTOR
    }

    virtual ~ConnectionProxy(){ FUNKNOWN_DTOR }

    DECLARE_FUNKNOWN_METHODS

        tresult PLUGIN_API connect (Vst::IConnectionPoint*) override
    {
        return kResultOk;
    }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return destination.notify (message); }

private:
    Vst::IConnectionPoint& destination;
};

IMPLEMENT_FUNKNOWN_METHODS (ConnectionProxy, Vst::IConnectionPoint, Vst::IConnectionPoint::iid)

// One instance as a host makes it: the component and the edit controller from the module's
// factory, initialised, connected to each other and the controller given the component's state.
struct Instance
{
    Instance (IPluginFactory& factory, Connection connection)
        : component (createObject<Vst::IComponent> (factory, 0))
        , controller (createObject<Vst::IEditController> (factory, 1))
    {
        if (component == nullptr || controller == nullptr ||
            component->initialize (context.get()) != kResultOk ||
            controller->initialize (context.get()) != kResultOk)
            return;

        componentPoint = ask<Vst::IConnectionPoint> (component.get());
        controllerPoint = ask<Vst::IConnectionPoint> (controller.get());

        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;

        if (connection == Connection::proxied)
        {
            towardsController.reset (new ConnectionProxy (*controllerPoint));
            towardsComponent.reset (new ConnectionProxy (*componentPoint));
        }

        componentSide = towardsController != nullptr ? towardsController.get() : controllerPoint.get();
        controllerSide = towardsComponent != nullptr ? towardsComponent.get() : componentPoint.get();
        componentPoint->connect (componentSide);
        controllerPoint->connect (controllerSide);

        MemoryStream state;
        component->getState (&state);
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        ready = answered (controller->setComponentState (&state));
    }

    ~Instance()
    {
        if (componentSide != nullptr && controllerSide != nullptr)
        {
            componentPoint->disconnect (componentSide);
            controllerPoint->disconnect (controllerSide);
        }

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // What the component and controller take a message from. The SDK's host application counts
    // no references: it lives as long as the instance.
    std::unique_ptr<Vst::HostApplication> context = std::make_unique<Vst::HostApplication>();
    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentPoint, controllerPoint, towardsController, towardsComponent;
    Vst::IConnectionPoint* componentSide = nullptr;
    Vst::IConnectionPoint* controllerSide = nullptr;
    bool ready = false;
};

// Every interface a host may hold of the controller, each asked back for FUnknown and for
// IEditController: the object, and the controller's interface, it gives back.
struct Path
{
    const char* name;
    Owned<FUnknown> identity;
    Owned<Vst::IEditController> controller;
};

template <typename Interface>
Path pathThrough (const char* name, Vst::IEditController& controller)
{
    auto held = ask<Interface> (&controller);

    if (held == nullptr)
        return { name, {}, {} };

    return { name, ask<FUnknown> (held.get()), ask<Vst::IEditController> (held.get()) };
}

std::vector<Path> everyPath (Vst::IEditController& controller)
{
    std::vector<Path> paths;
    paths.push_back (pathThrough<Vst::IEditController> ("IEditController", controller));
    paths.push_back (pathThrough<FUnknown> ("FUnknown", controller));
    paths.push_back (pathThrough<IPluginBase> ("IPluginBase", controller));
    paths.push_back (pathThrough<Vst::IEditController2> ("IEditController2", controller));
    paths.push_back (pathThrough<Vst::IConnectionPoint> ("IConnectionPoint", controller));
    paths.push_back (pathThrough<Vst::IMidiMapping> ("IMidiMapping", controller));
    paths.push_back (pathThrough<Vst::IUnitInfo> ("IUnitInfo", controller));
    paths.push_back (pathThrough<Vst::ChannelContext::IInfoListener> ("IInfoListener", controller));
    paths.push_back (pathThrough<IDependent> ("IDependent", controller));
    return paths;
}

class HostedController : public ::testing::TestWithParam<Connection>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module.opened) << "the bundle's module did not load";
        ASSERT_NE (module.factory, nullptr);
        instance = std::make_unique<Instance> (*module.factory, GetParam());
        ASSERT_TRUE (instance->ready) << "the instance did not start";
    }

    void TearDown() override { instance.reset(); }

    Vst::IEditController& controller() { return *instance->controller; }

    Vst3Module module{ bundleUnderTest() };
    std::unique_ptr<Instance> instance;
};
} // namespace

TEST_P (HostedController, IsOneObjectWhicheverInterfaceTheHostHolds)
{
    const auto identity = ask<FUnknown> (&controller());
    ASSERT_NE (identity, nullptr);

    for (const auto& path : everyPath (controller()))
    {
        SCOPED_TRACE (path.name);
        ASSERT_NE (path.identity, nullptr) << "the controller does not offer this interface";
        EXPECT_EQ (path.identity.get(), identity.get());
        EXPECT_EQ (path.controller.get(), &controller());
    }

    // What the controller does not offer, it refuses, whoever would answer for it.
    EXPECT_EQ (ask<Vst::IComponent> (&controller()), nullptr);
    EXPECT_EQ (ask<Vst::IAudioProcessor> (&controller()), nullptr);
}

// On every path, after the host moves the current value: the text of any value asked, and the
// value of any text typed.
TEST_P (HostedController, EveryPathAnswersTheAskedValuesTextAndReadsTypedTexts)
{
    const float currentValues[] = { 0.0f, 0.25f, 0.5f, 1.0f };
    int rows = 0;

    for (const auto& path : everyPath (controller()))
    {
        SCOPED_TRACE (path.name);
        ASSERT_NE (path.controller, nullptr);
        auto& edit = *path.controller;

        for (int index = 0; index < numParameters; ++index)
        {
            SCOPED_TRACE (YPlug_Kestrane::parameterNames[index]);

            for (const float current : currentValues)
            {
                ASSERT_EQ (edit.setParamNormalized (idOf (index), current), kResultOk);
                EXPECT_EQ (edit.getParamNormalized (idOf (index)), current);
                ++rows;

                for (int q = 0; q < numQuarterValues; ++q)
                {
                    Vst::String128 text{};
                    ASSERT_EQ (edit.getParamStringByValue (idOf (index), quarterValues[q], text), kResultOk);
                    EXPECT_EQ (textOf (text), quarterTexts[index][q])
                        << "asked " << quarterValues[q] << ", holding " << current;
                }
            }
        }

        for (const auto& typed : typedTexts)
        {
            Vst::String128 text{};
            juce::String (typed.text)
                .copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (text), sizeof (text));
            Vst::ParamValue value = -1.0;
            ASSERT_EQ (edit.getParamValueByString (idOf (typed.index), text, value), kResultOk) << typed.text;
            EXPECT_NEAR (value, typed.normalised, typedTextTolerance)
                << YPlug_Kestrane::parameterNames[typed.index] << " \"" << typed.text << "\"";
        }
    }

    EXPECT_EQ (rows, 9 * numParameters * 4);
}

// Each parameter's text, typed back, gives a value whose text reads as the same value again
// (a shift just below 0 Hz shows "-0.00 Hz", which reads as 0 Hz, "0.00 Hz").
TEST_P (HostedController, ATextTypedBackReadsAsTheSameValue)
{
    auto read = [this] (int index, const Vst::String128 text)
    {
        Vst::ParamValue value = -1.0;
        EXPECT_EQ (controller().getParamValueByString (idOf (index), const_cast<Vst::TChar*> (text), value),
                   kResultOk);
        return value;
    };

    for (int index = 0; index < numParameters; ++index)
    {
        for (int step = 0; step <= 40; ++step)
        {
            Vst::String128 shown{}, again{};
            ASSERT_EQ (controller().getParamStringByValue (idOf (index), step / 40.0, shown), kResultOk);
            const auto value = read (index, shown);
            ASSERT_EQ (controller().getParamStringByValue (idOf (index), value, again), kResultOk);
            EXPECT_NEAR (read (index, again), value, 1e-6)
                << YPlug_Kestrane::parameterNames[index] << " at " << step / 40.0 << ": " << textOf (shown);
        }
    }
}

TEST_P (HostedController, ParameterInfosKeepTheirIdsNamesStepsAndDefaultsAndGainUnits)
{
    struct Expected
    {
        const char* units;
        int32 stepCount;
    };

    const Expected expected[numParameters] = { { "%", 0 }, { "Hz", 0 }, { "ms", 0 }, { "", 23 },
                                               { "%", 0 }, { "Hz", 0 }, { "Hz", 0 }, { "", 1 } };

    ASSERT_EQ (controller().getParameterCount(), numParameters + 1);
    std::set<Vst::ParamID> ids;

    for (int index = 0; index < numParameters; ++index)
    {
        SCOPED_TRACE (YPlug_Kestrane::parameterNames[index]);
        Vst::ParameterInfo info{};
        ASSERT_EQ (controller().getParameterInfo (index, info), kResultOk);
        ids.insert (info.id);
        EXPECT_EQ (info.id, idOf (index));
        EXPECT_EQ (textOf (info.title), YPlug_Kestrane::parameterNames[index]);
        EXPECT_EQ (textOf (info.shortTitle), YPlug_Kestrane::parameterNames[index]);
        EXPECT_EQ (textOf (info.units), expected[index].units);
        EXPECT_EQ (info.stepCount, expected[index].stepCount);
        EXPECT_FLOAT_EQ ((float) info.defaultNormalizedValue,
                         YPlug_Kestrane::GetParameterDefaultValue (index));
        EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
    }

    Vst::ParameterInfo bypass{};
    ASSERT_EQ (controller().getParameterInfo (numParameters, bypass), kResultOk);
    ids.insert (bypass.id);
    EXPECT_EQ (bypass.id, bypassId);
    EXPECT_EQ (textOf (bypass.title), "Bypass");
    EXPECT_EQ (textOf (bypass.units), "");
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ (bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
    EXPECT_EQ (ids.size(), (size_t) numParameters + 1);

    Vst::String128 text{};
    ASSERT_EQ (controller().getParamStringByValue (bypassId, 1.0, text), kResultOk);
    EXPECT_EQ (textOf (text), "On");
    ASSERT_EQ (controller().getParamStringByValue (bypassId, 0.0, text), kResultOk);
    EXPECT_EQ (textOf (text), "Off");
}

// What a host gets wrong is refused: never thrown at it, written through a null pointer or kept.
TEST_P (HostedController, RefusesMissingTextsValuesThatAreNoNumberAndIndexesOutOfRange)
{
    // A missing text is refused, for the bypass as for the others.
    for (const auto id : { idOf (1), bypassId })
    {
        Vst::ParamValue value = 0.0;
        EXPECT_EQ (controller().getParamStringByValue (id, 0.5, nullptr), kInvalidArgument) << id;
        EXPECT_EQ (controller().getParamValueByString (id, nullptr, value), kInvalidArgument) << id;
    }

    // A value that is no number changes nothing, and the parameter keeps the value it had.
    for (const auto id : { idOf (1), idOf (7), bypassId })
    {
        const auto before = controller().getParamNormalized (id);

        for (const double wrong :
             { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
            EXPECT_EQ (controller().setParamNormalized (id, wrong), kInvalidArgument) << id;

        EXPECT_EQ (controller().getParamNormalized (id), before) << id;
    }

    // Indexes out of range are refused, not thrown at the host.
    Vst::ParameterInfo beyond{};
    EXPECT_EQ (controller().getParameterInfo (numParameters + 1, beyond), kInvalidArgument);
    EXPECT_EQ (controller().getParameterInfo (-1, beyond), kInvalidArgument);
}

TEST_P (HostedController, NormalisedAndPlainValuesRoundTrip)
{
    for (int index = 0; index <= numParameters; ++index)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ (controller().getParameterInfo (index, info), kResultOk);

        for (int step = 0; step <= 20; ++step)
        {
            const double normalised = step / 20.0;
            const auto plain = controller().normalizedParamToPlain (info.id, normalised);
            EXPECT_NEAR (controller().plainParamToNormalized (info.id, plain), normalised, 1e-9) << info.id;
        }
    }
}

// No MIDI input, so nothing to map; whatever is mapped names a parameter there is.
TEST_P (HostedController, MidiMappingNamesOnlyParametersThatExist)
{
    auto mapping = ask<Vst::IMidiMapping> (&controller());
    ASSERT_NE (mapping, nullptr);

    for (int16 channel = 0; channel < 16; ++channel)
    {
        for (Vst::CtrlNumber number = 0; number < Vst::kCountCtrlNumber; ++number)
        {
            Vst::ParamID id = 0xffffffff;

            if (mapping->getMidiControllerAssignment (0, channel, number, id) == kResultTrue)
            {
                Vst::ParameterInfo info{};
                bool known = false;

                for (int index = 0; index < controller().getParameterCount(); ++index)
                    known =
                        known || (controller().getParameterInfo (index, info) == kResultOk && info.id == id);

                EXPECT_TRUE (known) << "controller " << number << " maps to " << id;
            }
        }
    }
}

TEST_P (HostedController, OneRootUnitAndNoProgramLists)
{
    auto units = ask<Vst::IUnitInfo> (&controller());
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo root{};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultTrue);
    EXPECT_EQ (root.id, Vst::kRootUnitId);
    EXPECT_EQ (root.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (root.programListId, Vst::kNoProgramListId);
    EXPECT_EQ (units->getProgramListCount(), 0);
}

// A session saved and reopened as a host does it: the component's state into a new instance,
// whose controller then holds every value, the bypass (ID 8) among them.
TEST_P (HostedController, ValuesAndBypassComeBackWithTheComponentState)
{
    const float values[numParameters] = { 0.25f, 0.75f, 0.6195f, 5.0f / 23.0f, 0.8f, 0.3f, 0.6f, 0.0f };

    for (int index = 0; index < numParameters; ++index)
        ASSERT_EQ (controller().setParamNormalized (idOf (index), values[index]), kResultOk);

    ASSERT_EQ (controller().setParamNormalized (bypassId, 1.0), kResultOk);

    MemoryStream saved;
    ASSERT_EQ (instance->component->getState (&saved), kResultOk);

    Instance reopened (*module.factory, GetParam());
    ASSERT_TRUE (reopened.ready);
    saved.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (reopened.component->setState (&saved), kResultOk);
    saved.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_TRUE (answered (reopened.controller->setComponentState (&saved)));

    for (int index = 0; index < numParameters; ++index)
        EXPECT_FLOAT_EQ ((float) reopened.controller->getParamNormalized (idOf (index)), values[index])
            << YPlug_Kestrane::parameterNames[index];

    EXPECT_EQ (reopened.controller->getParamNormalized (bypassId), 1.0);

    // The controller's own state, asked and given back, changes nothing.
    MemoryStream controllerState;
    ASSERT_TRUE (answered (reopened.controller->getState (&controllerState)));
    controllerState.seek (0, IBStream::kIBSeekSet, nullptr);
    EXPECT_TRUE (answered (reopened.controller->setState (&controllerState)));
    EXPECT_FLOAT_EQ ((float) reopened.controller->getParamNormalized (idOf (1)), values[1]);
}

INSTANTIATE_TEST_SUITE_P (Connections, HostedController,
                          ::testing::Values (Connection::direct, Connection::proxied),
                          [] (const ::testing::TestParamInfo<Connection>& tested)
                          { return tested.param == Connection::direct ? "Direct" : "Proxied"; });
