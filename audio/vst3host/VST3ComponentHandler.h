#pragma once

// What a hosted VST 3 plug-in's controller reports back to the host: edit gestures and values go
// to the audio processor's parameter list; restarts (new latency, values changed behind the
// host's back) go to the processor; unit, program-list and dirty notifications are answered and
// otherwise ignored.
//
// The adapter clears the owner before it terminates the plug-in; calls after that still answer
// but change nothing. ClearOwner waits for calls already inside the owner, so the owner may be
// destroyed as soon as it returns.
//
// Threads: any (usually the controller's, the main thread); no lock. The reference count is
// atomic; owner calls are counted in and out atomically.

#include "platform/vst3/FObject.h"
#include "platform/vst3/IEditController.h"
#include "platform/vst3/IUnitInfo.h"

#include <atomic>

namespace Velto::Audio::VST3Host
{

class CVST3HostParamsAdapter;

// Where restarts go (the audio processor).
class IVST3RestartTarget
{
public:
    // Flags are RestartFlags; answers kResultOk or kNotImplemented / kResultFalse.
    virtual Steinberg::tresult OnRestartComponent(Steinberg::int32 flags) = 0;
    virtual ~IVST3RestartTarget() = default;
};

class CVST3ComponentHandler : public Steinberg::Vst::IComponentHandler,
                              public Steinberg::Vst::IUnitHandler,
                              public Steinberg::Vst::IComponentHandler2
{
public:
    // Reference count 1.
    CVST3ComponentHandler(CVST3HostParamsAdapter* owner, IVST3RestartTarget* restartTarget);
    CVST3ComponentHandler(const CVST3ComponentHandler&) = delete;
    CVST3ComponentHandler& operator=(const CVST3ComponentHandler&) = delete;

    // Forgets the owner and the restart target, waiting for calls in progress to leave them.
    // Must not be called from inside a handler call.
    void ClearOwner();

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    // Deletes the handler at 0.
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    // kLatencyChanged and kParamValuesChanged are acted on (see CVST3AudioProcessor).
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID listId,
                                                          Steinberg::int32 programIndex) override;

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    // kNotImplemented: editors are opened by the host only.
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::int32 GetRefCount() const { return m_refCount.get(); }

private:
    virtual ~CVST3ComponentHandler() = default;

    // Counts a call in while it uses the owner or the target.
    class CCall;

    Steinberg::FRefCount m_refCount;
    std::atomic<CVST3HostParamsAdapter*> m_owner;
    std::atomic<IVST3RestartTarget*> m_restartTarget;
    std::atomic<int> m_callsInside{0};
};

} // namespace Velto::Audio::VST3Host
