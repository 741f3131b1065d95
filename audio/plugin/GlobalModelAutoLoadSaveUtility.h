#pragma once

// Keeps a global model's state in a file of the user's preferences:
//   <Global> <keyName> …the model's record, its state under "state"… </keyName> </Global>
// The key name is the model's name, or the file's name without its extension.
//
// The file is read once, when the utility is made. Changes do not write it at once: a change
// only marks the model as changed (an atomic flag, so any thread may notify it, the audio thread
// included), and a timer on the model's own thread saves it at most once per save delay. Flush
// saves a pending change now; the plug-in model flushes before it lets go of the global model.
// Saves go through a temporary file and a rename, so a failed save leaves the old file.
//
// Threads: made, flushed and destroyed on the thread of the timer provider (the plug-in models'
// message loop), which is also where the timer saves. OnModelChanged from any thread.

#include "core/CharString.h"
#include "core/Command.h"

#include <atomic>
#include <cstdint>

namespace Velto::System
{
class ITimerProvider;
}

namespace Velto::Audio::Plugin
{

class ISkinModel;

class CGlobalModelAutoLoadSaveUtility
{
public:
    static constexpr std::int32_t kSaveDelayMilliseconds = 500;
    static constexpr const char* kRootName = "Global";

    // Borrows the model and the timer provider (null: no timed saves, only Flush).
    CGlobalModelAutoLoadSaveUtility(ISkinModel& model, const char* filePath, System::ITimerProvider* timers);
    // Stops listening and removes its timer; saves nothing.
    ~CGlobalModelAutoLoadSaveUtility();

    CGlobalModelAutoLoadSaveUtility(const CGlobalModelAutoLoadSaveUtility&) = delete;
    CGlobalModelAutoLoadSaveUtility& operator=(const CGlobalModelAutoLoadSaveUtility&) = delete;

    // Any thread: marks the model as changed.
    void OnModelChanged();
    // Saves when the model changed since the last save. True when nothing was pending or the save
    // succeeded; after a failed save the change stays pending.
    bool Flush();
    // Saves now. False when the model could not be written or the file not replaced.
    bool Save();

    bool IsDirty() const { return m_dirty.load(std::memory_order_acquire); }
    std::int32_t GetSaveCount() const { return m_saveCount.load(std::memory_order_acquire); }
    const char* GetFilePath() const { return m_filePath.GetString(); }
    const char* GetKeyName() const { return m_keyName.GetString(); }

private:
    void OnTimer();

    ISkinModel& m_model;
    std::atomic<bool> m_dirty{false};
    Core::CCharString m_filePath;
    Core::CCharString m_keyName;
    Core::TCommand<CGlobalModelAutoLoadSaveUtility> m_changeHandler{
        this, &CGlobalModelAutoLoadSaveUtility::OnModelChanged};
    Core::TCommand<CGlobalModelAutoLoadSaveUtility> m_timerHandler{this,
                                                                   &CGlobalModelAutoLoadSaveUtility::OnTimer};
    System::ITimerProvider* m_timers;
    std::atomic<std::int32_t> m_saveCount{0};
};

} // namespace Velto::Audio::Plugin
