/*
 * Takes the calls a hosted plug-in's controller makes and passes edits to the parameter adapter
 * and restart requests to the restart target. Each forwarding method first makes a CCall and reads
 * its pointer through it; a null pointer means the handler is detached, and the call is still
 * answered kResultOk. ClearOwner nulls both pointers, then waits for the count kept by CCall to
 * reach 0. Notifications that need neither pointer give a fixed answer.
 */
#include "audio/vst3host/VST3ComponentHandler.h"

#include "audio/vst3host/VST3HostParamsAdapter.h"

#include <thread>

namespace Velto::Audio::VST3Host
{

using Steinberg::kResultOk;
using Steinberg::tresult;

class CVST3ComponentHandler::CCall
{
public:
    explicit CCall(CVST3ComponentHandler& handler) : m_handler(handler)
    {
        // Counting in has to come before Owner or Target is read. In the single order of these
        // operations, either the call sees the null stored by ClearOwner, or ClearOwner sees the
        // count above 0 and waits; weaker ordering would let both miss each other.
        m_handler.m_callsInside.fetch_add(1, std::memory_order_seq_cst);
    }
    ~CCall() { m_handler.m_callsInside.fetch_sub(1, std::memory_order_seq_cst); }
    CCall(const CCall&) = delete;
    CCall& operator=(const CCall&) = delete;

    CVST3HostParamsAdapter* Owner() const { return m_handler.m_owner.load(std::memory_order_seq_cst); }
    IVST3RestartTarget* Target() const { return m_handler.m_restartTarget.load(std::memory_order_seq_cst); }

private:
    CVST3ComponentHandler& m_handler;
};

// Both pointers are held without a reference, so ClearOwner has to run before either object is
// destroyed.
CVST3ComponentHandler::CVST3ComponentHandler(CVST3HostParamsAdapter* owner, IVST3RestartTarget* restartTarget)
    : m_owner(owner), m_restartTarget(restartTarget)
{
}

void CVST3ComponentHandler::ClearOwner()
{
    m_owner.store(nullptr, std::memory_order_seq_cst);
    m_restartTarget.store(nullptr, std::memory_order_seq_cst);
    // A call that read the owner before it was cleared finishes with it first.
    while (m_callsInside.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

tresult PLUGIN_API CVST3ComponentHandler::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;
    if (Steinberg::QueryInterfaceAs<Steinberg::Vst::IComponentHandler>(iid, obj, this) ||
        Steinberg::QueryInterfaceAs<Steinberg::Vst::IComponentHandler2>(iid, obj, this) ||
        Steinberg::QueryInterfaceAs<Steinberg::Vst::IUnitHandler>(iid, obj, this))
        return kResultOk;
    // FUnknown is a base of all three interfaces, so the cast names one path; always taking the
    // same one gives callers a single identity pointer to compare.
    if (Steinberg::FUnknown::iid == iid)
    {
        addRef();
        *obj = static_cast<Steinberg::FUnknown*>(static_cast<Steinberg::Vst::IComponentHandler*>(this));
        return kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API CVST3ComponentHandler::addRef()
{
    return m_refCount.increment();
}

Steinberg::uint32 PLUGIN_API CVST3ComponentHandler::release()
{
    // The count is kept in a local because the members are gone after the delete.
    const Steinberg::uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    return count;
}

tresult PLUGIN_API CVST3ComponentHandler::beginEdit(Steinberg::Vst::ParamID id)
{
    const CCall call(*this);
    if (CVST3HostParamsAdapter* owner = call.Owner())
    {
        // An id without an automatable parameter gives a negative index: the gesture is dropped
        // but still answered as accepted. endEdit looks the id up again, so no state is kept
        // between the two.
        const int index = owner->FindAutomatableIndex(id);
        if (index >= 0)
            owner->GetItem(index)->StartCapture();
    }
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::performEdit(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue valueNormalized)
{
    const CCall call(*this);
    if (CVST3HostParamsAdapter* owner = call.Owner())
        owner->OnParamEdited(id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::endEdit(Steinberg::Vst::ParamID id)
{
    const CCall call(*this);
    if (CVST3HostParamsAdapter* owner = call.Owner())
    {
        const int index = owner->FindAutomatableIndex(id);
        if (index >= 0)
            owner->GetItem(index)->StopCapture();
    }
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::restartComponent(Steinberg::int32 flags)
{
    const CCall call(*this);
    // The restart runs on the caller's thread while counted in, so ClearOwner waits until it has
    // finished.
    if (IVST3RestartTarget* target = call.Target())
        return target->OnRestartComponent(flags);
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::notifyUnitSelection(Steinberg::Vst::UnitID)
{
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::notifyProgramListChange(Steinberg::Vst::ProgramListID,
                                                                  Steinberg::int32)
{
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::setDirty(Steinberg::TBool)
{
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::requestOpenEditor(Steinberg::FIDString)
{
    return Steinberg::kNotImplemented;
}

// Groups are not tracked: edits made between start and finish still reach the owner one by one
// through performEdit.
tresult PLUGIN_API CVST3ComponentHandler::startGroupEdit()
{
    return kResultOk;
}

tresult PLUGIN_API CVST3ComponentHandler::finishGroupEdit()
{
    return kResultOk;
}

} // namespace Velto::Audio::VST3Host
