// The VST3 module's factory: a thin layer over the framework's. It hands hosts the framework's
// edit controller behind a stand-in that answers two questions from the processor's own texts:
// the text of any value of a parameter and the value a typed text stands for. The framework
// answers both only for parameter objects; for the processor's index-based parameters it gives
// the current value's text whatever value is asked, and refuses every typed text. Every other
// call, interface and object is the framework's.

#include "YsmerKestrane2016.h"

// The interfaces' own headers are not written for this project's warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <cstring>

// The framework's own factory entry, renamed where its client is compiled (source/CMakeLists.txt).
extern "C" Steinberg::IPluginFactory* PLUGIN_API ysmer_framework_GetPluginFactory();

namespace
{
using namespace Steinberg;

bool sameIid (const FUID& known, const void* asked)
{
    return FUnknownPrivate::iidEqual (known, asked);
}

// The processor's parameter index of a host parameter ID: the framework hashes the decimal index,
// and a one-character text hashes to its character code, so 48 to 55 are the indexes 0 to 7.
int parameterIndexOf (Vst::ParamID id)
{
    const auto index = (int) id - '0';
    return index >= 0 && index < YPlug_Kestrane::numParameters ? index : -1;
}

// Counts the references of one of this layer's objects; it deletes itself at the last release.
template <typename Self>
struct References
{
    std::atomic<uint32> count{ 1 };

    uint32 add() { return ++count; }

    uint32 release (Self* self)
    {
        const auto left = --count;

        if (left == 0)
            delete self;

        return left;
    }
};

class Controller final : public Vst::IEditController
{
public:
    explicit Controller (Vst::IEditController* innerToOwn) : inner (innerToOwn) {}
    ~Controller() { inner->release(); }

    // The controller's identity and its IEditController are this object; every other interface
    // (the connection to the component, units, MIDI mapping, ...) is the framework's.
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        if (sameIid (FUnknown::iid, asked) || sameIid (IPluginBase::iid, asked) || sameIid (Vst::IEditController::iid, asked))
        {
            addRef();
            *obj = static_cast<Vst::IEditController*> (this);
            return kResultOk;
        }

        return inner->queryInterface (asked, obj);
    }

    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.release (this); }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        const int index = parameterIndexOf (id);

        if (index < 0)
            return inner->getParamStringByValue (id, value, text);

        const auto shown = YsmerKestrane::textForNormalised (index, (float) value);
        const auto utf16 = shown.toUTF16();
        int length = 0;

        for (; length < 127 && utf16[length] != 0; ++length)
            text[length] = (Vst::TChar) utf16[length];

        text[length] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        const int index = parameterIndexOf (id);

        if (index < 0 || text == nullptr)
            return inner->getParamValueByString (id, text, value);

        const juce::String typed (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
        value = YsmerKestrane::normalisedFromText (index, typed);
        return kResultOk;
    }

    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }
    tresult PLUGIN_API setComponentState (IBStream* state) override { return inner->setComponentState (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }

    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        return inner->getParameterInfo (index, info);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->normalizedParamToPlain (id, value);
    }

    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->plainParamToNormalized (id, value);
    }

    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return inner->getParamNormalized (id); }

    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->setParamNormalized (id, value);
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        return inner->setComponentHandler (handler);
    }

    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

private:
    Vst::IEditController* const inner;
    References<Controller> references;
};

class Factory final : public IPluginFactory3
{
public:
    explicit Factory (IPluginFactory* innerToOwn) : inner (innerToOwn)
    {
        inner->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&inner3));

        for (int32 index = 0; index < inner->countClasses(); ++index)
        {
            PClassInfo info{};

            if (inner->getClassInfo (index, &info) == kResultOk &&
                std::strcmp (info.category, kVstComponentControllerClass) == 0)
                std::memcpy (controllerClass, info.cid, sizeof (TUID));
        }
    }

    ~Factory()
    {
        if (inner3 != nullptr)
            inner3->release();

        inner->release();
    }

    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        if (sameIid (FUnknown::iid, asked) || sameIid (IPluginFactory::iid, asked) ||
            (inner3 != nullptr && (sameIid (IPluginFactory2::iid, asked) || sameIid (IPluginFactory3::iid, asked))))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.release (this); }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfo2 (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

    // The edit controller comes wrapped, whichever of its interfaces the host asks for.
    tresult PLUGIN_API createInstance (FIDString cid, FIDString asked, void** obj) override
    {
        if (cid == nullptr || !FUnknownPrivate::iidEqual (cid, controllerClass))
            return inner->createInstance (cid, asked, obj);

        Vst::IEditController* controller = nullptr;

        if (inner->createInstance (cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk ||
            controller == nullptr)
        {
            *obj = nullptr;
            return kNoInterface;
        }

        auto* wrapped = new Controller (controller);
        const auto result = wrapped->queryInterface (asked, obj);
        wrapped->release();
        return result;
    }

private:
    IPluginFactory* const inner;
    IPluginFactory3* inner3 = nullptr;
    TUID controllerClass{};
    References<Factory> references;
};
} // namespace

// Hosts take the factory once per module load, or again for each scan; each call hands a
// reference, as the framework's entry does.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* inner = ysmer_framework_GetPluginFactory();
    return inner != nullptr ? new Factory (inner) : nullptr;
}
