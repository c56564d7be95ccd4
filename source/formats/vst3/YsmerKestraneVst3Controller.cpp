// The VST3 edit controller hosts get. The framework's controller answers the text of a value and
// the value of a typed text only for parameter objects; for the processor's index-based
// parameters it gives the current value's text whatever value is asked, and refuses every typed
// text. This object answers both from the processor's own functions and hands every other call
// to the framework's controller.
//
// It is one object on every path: it offers each host-facing interface the framework's
// controller offers, itself, so that whichever of them a host holds, asking it for FUnknown or
// IEditController gives this object again. The framework's own private interfaces (the one its
// component finds its controller by, its processor link, its object base) are the framework's
// controller's, as only the framework asks for them.
//
// The parameter IDs do not move: the framework's processor parameters are the index-based ones,
// so its bypass parameter keeps ID 8 (the number of processor parameters), the processor's IDs
// stay 48 to 55 and the saved state stays as it was.

#include "YsmerKestraneVst3Controller.h"
#include "YsmerKestraneVst3References.h"

#include "YsmerKestrane2016.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#pragma GCC diagnostic pop

#include <cmath>

namespace ysmer::vst3
{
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

// One interface of the framework's controller, held (null when it does not offer it) for as long
// as this layer's controller lives.
template <typename Interface>
struct Held
{
    explicit Held (FUnknown& owner)
    {
        if (owner.queryInterface (Interface::iid, reinterpret_cast<void**> (&pointer)) != kResultOk)
            pointer = nullptr;
    }

    ~Held()
    {
        if (pointer != nullptr)
            pointer->release();
    }

    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;

    Interface* operator->() const noexcept { return pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }

    Interface* pointer = nullptr;
};

class Controller final : public Vst::IEditController,
                         public Vst::IEditController2,
                         public Vst::IConnectionPoint,
                         public Vst::IMidiMapping,
                         public Vst::IUnitInfo,
                         public Vst::ChannelContext::IInfoListener,
                         public IDependent
{
public:
    explicit Controller (Vst::IEditController* innerToOwn)
        : inner (innerToOwn)
        , inner2 (*inner)
        , connection (*inner)
        , midiMapping (*inner)
        , units (*inner)
        , channelContext (*inner)
        , dependent (*inner)
    {
    }

    ~Controller() { inner->release(); }

    Controller (const Controller&) = delete;
    Controller& operator= (const Controller&) = delete;

    //==============================================================================
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (auto* own = ownInterface (asked))
        {
            addRef();
            *obj = own;
            return kResultOk;
        }

        return inner->queryInterface (asked, obj);
    }

    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.release (this); }

    //==============================================================================
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value,
                                              Vst::String128 text) override
    {
        // The framework would write to, or read from, a missing text: refused for every parameter.
        if (text == nullptr)
            return kInvalidArgument;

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

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text,
                                              Vst::ParamValue& value) override
    {
        if (text == nullptr)
            return kInvalidArgument;

        const int index = parameterIndexOf (id);

        if (index < 0)
            return inner->getParamValueByString (id, text, value);

        const juce::String typed (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
        value = YsmerKestrane::normalisedFromText (index, typed);
        return kResultOk;
    }

    //==============================================================================
    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }
    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        return inner->setComponentState (state);
    }
    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }

    // The framework's parameter list throws a C++ exception at an index out of range, which would
    // end the host; a host that asks for one is told so instead.
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= inner->getParameterCount())
            return kInvalidArgument;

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

    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override
    {
        return inner->getParamNormalized (id);
    }

    // The framework's controller would keep a value that is no number and hand it back to the
    // host as the parameter's value; such a value changes nothing.
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        if (!std::isfinite (value))
            return kInvalidArgument;

        return inner->setParamNormalized (id, value);
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        return inner->setComponentHandler (handler);
    }

    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

    //==============================================================================
    tresult PLUGIN_API setKnobMode (Vst::KnobMode mode) override { return inner2->setKnobMode (mode); }
    tresult PLUGIN_API openHelp (TBool onlyCheck) override { return inner2->openHelp (onlyCheck); }
    tresult PLUGIN_API openAboutBox (TBool onlyCheck) override { return inner2->openAboutBox (onlyCheck); }

    //==============================================================================
    // The framework's component and controller find each other through these (directly, or by
    // a message when the host puts a proxy between them); the framework's controller is the
    // one that takes part.
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override { return connection->connect (other); }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override
    {
        return connection->disconnect (other);
    }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return connection->notify (message); }

    //==============================================================================
    tresult PLUGIN_API getMidiControllerAssignment (int32 busIndex, int16 channel,
                                                    Vst::CtrlNumber midiControllerNumber,
                                                    Vst::ParamID& id) override
    {
        return midiMapping->getMidiControllerAssignment (busIndex, channel, midiControllerNumber, id);
    }

    //==============================================================================
    int32 PLUGIN_API getUnitCount() override { return units->getUnitCount(); }

    tresult PLUGIN_API getUnitInfo (int32 unitIndex, Vst::UnitInfo& info) override
    {
        return units->getUnitInfo (unitIndex, info);
    }

    int32 PLUGIN_API getProgramListCount() override { return units->getProgramListCount(); }

    tresult PLUGIN_API getProgramListInfo (int32 listIndex, Vst::ProgramListInfo& info) override
    {
        return units->getProgramListInfo (listIndex, info);
    }

    tresult PLUGIN_API getProgramName (Vst::ProgramListID listId, int32 programIndex,
                                       Vst::String128 name) override
    {
        return units->getProgramName (listId, programIndex, name);
    }

    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID listId, int32 programIndex,
                                       Vst::CString attributeId, Vst::String128 attributeValue) override
    {
        return units->getProgramInfo (listId, programIndex, attributeId, attributeValue);
    }

    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID listId, int32 programIndex) override
    {
        return units->hasProgramPitchNames (listId, programIndex);
    }

    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                            Vst::String128 name) override
    {
        return units->getProgramPitchName (listId, programIndex, midiPitch, name);
    }

    Vst::UnitID PLUGIN_API getSelectedUnit() override { return units->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit (Vst::UnitID unitId) override { return units->selectUnit (unitId); }

    tresult PLUGIN_API getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 busIndex,
                                     int32 channel, Vst::UnitID& unitId) override
    {
        return units->getUnitByBus (type, dir, busIndex, channel, unitId);
    }

    tresult PLUGIN_API setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data) override
    {
        return units->setUnitProgramData (listOrUnitId, programIndex, data);
    }

    //==============================================================================
    tresult PLUGIN_API setChannelContextInfos (Vst::IAttributeList* list) override
    {
        return channelContext->setChannelContextInfos (list);
    }

    void PLUGIN_API update (FUnknown* changedUnknown, int32 message) override
    {
        dependent->update (changedUnknown, message);
    }

private:
    // This object's own interface for `asked`, offered only where the framework's controller
    // offers it too (so whatever is not offered here, the framework's controller refuses too);
    // null for any other.
    void* ownInterface (const void* asked)
    {
        if (sameIid (FUnknown::iid, asked) || sameIid (IPluginBase::iid, asked) ||
            sameIid (Vst::IEditController::iid, asked))
            return static_cast<Vst::IEditController*> (this);

        if (inner2 && sameIid (Vst::IEditController2::iid, asked))
            return static_cast<Vst::IEditController2*> (this);

        if (connection && sameIid (Vst::IConnectionPoint::iid, asked))
            return static_cast<Vst::IConnectionPoint*> (this);

        if (midiMapping && sameIid (Vst::IMidiMapping::iid, asked))
            return static_cast<Vst::IMidiMapping*> (this);

        if (units && sameIid (Vst::IUnitInfo::iid, asked))
            return static_cast<Vst::IUnitInfo*> (this);

        if (channelContext && sameIid (Vst::ChannelContext::IInfoListener::iid, asked))
            return static_cast<Vst::ChannelContext::IInfoListener*> (this);

        if (dependent && sameIid (IDependent::iid, asked))
            return static_cast<IDependent*> (this);

        return nullptr;
    }

    Vst::IEditController* const inner;
    const Held<Vst::IEditController2> inner2;
    const Held<Vst::IConnectionPoint> connection;
    const Held<Vst::IMidiMapping> midiMapping;
    const Held<Vst::IUnitInfo> units;
    const Held<Vst::ChannelContext::IInfoListener> channelContext;
    const Held<IDependent> dependent;
    References<Controller> references;
};
} // namespace

tresult makeController (Vst::IEditController* frameworkController, const TUID asked, void** obj)
{
    auto* controller = new Controller (frameworkController);
    const auto result = controller->queryInterface (asked, obj);
    controller->release();
    return result;
}
} // namespace ysmer::vst3
