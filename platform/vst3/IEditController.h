/*
 * Declares the traffic between a plug-in's controller and its host. The host lists parameters by
 * index, then uses the id found in ParameterInfo for calls about a single parameter. Values travel
 * normalized, from 0 to 1, and the controller converts them to plain values and text. In the other
 * direction, the controller reports edits through the handler it got from setComponentHandler.
 * IComponentHandler2 and IEditController2 derive from FUnknown rather than from the first
 * interfaces, so they must be asked for with queryInterface and may be absent.
 */
#pragma once

// The controller side of a plug-in (parameters, their texts, its editor) and the component handler
// through which it reports edits to the host.

#include "platform/vst3/IBStream.h"
#include "platform/vst3/IPlugView.h"
#include "platform/vst3/IPluginFactory.h"
#include "platform/vst3/VSTTypes.h"

namespace Steinberg::Vst
{

struct ParameterInfo
{
    // Bits that combine in flags: a list that can be automated has 1 + 8 = 9.
    enum ParameterFlags : int32
    {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // 0: continuous; 1: on/off; n: n + 1 discrete values.
    int32 stepCount;
    // Normalized whatever the units are. With a stepCount of 3 the four values lie at 0, 1/3, 2/3
    // and 1.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

enum KnobModes : KnobMode
{
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2
};

// Separate bits let one restartComponent call report several changes: new latency and new
// parameter titles together are 8 + 16 = 24.
enum RestartFlags : int32
{
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9
};

class IComponentHandler : public FUnknown
{
public:
    // One gesture is a beginEdit, the performEdit calls for its values and an endEdit, all with
    // the same id. Without the closing call the host cannot tell that the user let go.
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;

    TESSELLAR_VST3_IID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)
};

class IComponentHandler2 : public FUnknown
{
public:
    virtual tresult PLUGIN_API setDirty(TBool state) = 0;
    virtual tresult PLUGIN_API requestOpenEditor(FIDString name) = 0;
    // Must be matched by finishGroupEdit; the edits between the two belong together.
    virtual tresult PLUGIN_API startGroupEdit() = 0;
    virtual tresult PLUGIN_API finishGroupEdit() = 0;

    TESSELLAR_VST3_IID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC)
};

class IEditController : public IPluginBase
{
public:
    // Takes the state written by the component's getState, so that the controller shows the
    // processor's values. setState and getState below carry the controller's own data instead.
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    // paramIndex runs from 0 to getParameterCount() - 1. It is a position in the list and need not
    // equal the parameter's id.
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    // For a linear parameter from 0 to 200, a normalized 0.5 becomes 100, and
    // plainParamToNormalized turns 100 back into 0.5.
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    // The view comes with one reference for the caller; null when there is none.
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;

    TESSELLAR_VST3_IID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)
};

class IEditController2 : public FUnknown
{
public:
    virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;
    // With onlyCheck set, the call asks whether help is available without opening it.
    virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;
    virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0;

    TESSELLAR_VST3_IID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)
};

} // namespace Steinberg::Vst
