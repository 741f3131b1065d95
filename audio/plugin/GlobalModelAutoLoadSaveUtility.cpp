/*
 * Loads a model from its file and then saves it again after changes. A change notification only
 * sets the dirty flag; the timer calls Flush, which takes the flag and calls Save if it was set.
 */
#include "audio/plugin/GlobalModelAutoLoadSaveUtility.h"

#include "audio/plugin/SkinModel.h"
#include "core/EventProvider.h"
#include "core/Path.h"
#include "core/TimerProvider.h"
#include "serialization/XmlDataObject.h"

namespace Velto::Audio::Plugin
{

CGlobalModelAutoLoadSaveUtility::CGlobalModelAutoLoadSaveUtility(ISkinModel& model, const char* filePath,
                                                                 System::ITimerProvider* timers)
    : m_model(model), m_filePath(filePath), m_timers(timers)
{
    m_keyName = model.GetName();
    if (m_keyName.IsEmpty())
        m_keyName.Adopt(System::CPath(filePath).GetFileNameWithoutExtension());

    // If the file cannot be loaded, the model keeps the state it came with.
    Serialization::CXmlDataObject document(kRootName);
    if (document.LoadFile(m_filePath.GetString()))
        document.ReadObject(m_keyName.GetString(), m_model);

    // Subscribed only after the load, so changes the load itself raises do not mark the model
    // dirty.
    m_model.GetStateChangedEvent().AddListener(m_changeHandler);
    if (m_timers != nullptr)
        m_timers->AddTimer(kSaveDelayMilliseconds, &m_timerHandler);
}

CGlobalModelAutoLoadSaveUtility::~CGlobalModelAutoLoadSaveUtility()
{
    // The timer and the event hold pointers to handlers inside this object, so both must be
    // detached before it goes.
    if (m_timers != nullptr)
        m_timers->RemoveTimer(&m_timerHandler, false);
    m_model.GetStateChangedEvent().DetachListener(&m_changeHandler);
}

void CGlobalModelAutoLoadSaveUtility::OnModelChanged()
{
    m_dirty.store(true, std::memory_order_release);
}

void CGlobalModelAutoLoadSaveUtility::OnTimer()
{
    Flush();
}

bool CGlobalModelAutoLoadSaveUtility::Flush()
{
    // Cleared before saving: a change that arrives during Save sets the flag again and is saved
    // next time. Clearing it afterwards would lose that change.
    if (!m_dirty.exchange(false, std::memory_order_acq_rel))
        return true;
    if (Save())
        return true;
    // The change is still unsaved (a preferences folder not writable for now): the next timer or
    // the flush before the model goes tries again, rather than finding nothing pending.
    m_dirty.store(true, std::memory_order_release);
    return false;
}

// Leaves the dirty flag alone, so a direct call does not cancel a pending Flush.
bool CGlobalModelAutoLoadSaveUtility::Save()
{
    Serialization::CXmlDataObject document(kRootName);
    if (!document.WriteObject(m_keyName.GetString(), m_model))
        return false;
    if (!document.SaveFile(m_filePath.GetString()))
        return false;
    m_saveCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

} // namespace Velto::Audio::Plugin
