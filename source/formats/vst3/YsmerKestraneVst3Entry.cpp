// The VST3 module's factory: a thin layer over the framework's that hands hosts this module's own
// edit controller (YsmerKestraneVst3Controller.cpp) around the framework's. Every other call,
// class and object is the framework's.

#include "YsmerKestraneVst3Controller.h"
#include "YsmerKestraneVst3References.h"

// The interfaces' own headers are not written for this project's warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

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

class Factory final : public IPluginFactory3
{
public:
    explicit Factory (IPluginFactory* innerToOwn)
        : inner (innerToOwn)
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
            (inner3 != nullptr &&
             (sameIid (IPluginFactory2::iid, asked) || sameIid (IPluginFactory3::iid, asked))))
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
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        return inner->getClassInfo (index, info);
    }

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

        if (inner->createInstance (cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) !=
                kResultOk ||
            controller == nullptr)
        {
            *obj = nullptr;
            return kNoInterface;
        }

        return ysmer::vst3::makeController (controller, asked, obj);
    }

private:
    IPluginFactory* const inner;
    IPluginFactory3* inner3 = nullptr;
    TUID controllerClass{};
    ysmer::vst3::References<Factory> references;
};
} // namespace

// Hosts take the factory once per module load, or again for each scan; each call hands a
// reference, as the framework's entry does.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* inner = ysmer_framework_GetPluginFactory();
    return inner != nullptr ? new Factory (inner) : nullptr;
}
