#pragma once

// The one shared reference to a loaded hosted plug-in: every copy of its property value (the
// model's, the audio side's, undo snapshots, the clipboard) holds a count on it, and the release
// that brings the count to 0 destroys the plug-in. Counts move atomically with full barriers.
//
// It also keeps the processor's set-up and its processing apart, since copies of a value on
// different threads share the plug-in: a set-up (IAudioProcessor::Init) waits for a block in
// progress, and a block that finds a set-up in progress is skipped by the audio side (which then
// passes its input through) instead of waiting.
//
// Threads: AddRef, Release, Get from any thread; TryEnterProcessing / LeaveProcessing on the audio
// thread; EnterSetUp / LeaveSetUp off it.

#include "audio/plugin/AudioPlugin.h"
#include "datamodel/RefCountItem.h"

#include <atomic>
#include <cstdint>

namespace Velto::Audio::PluginHost
{

using IAudioPluginItem = Core::IRefCountItem<Plugin::IAudioPlugin&>;

class CSharedAudioPlugin final : public virtual IAudioPluginItem
{
public:
    // Takes the plug-in (not null); the count starts at 1.
    explicit CSharedAudioPlugin(Plugin::IAudioPlugin* plugin) : m_plugin(plugin) {}
    CSharedAudioPlugin(const CSharedAudioPlugin&) = delete;
    CSharedAudioPlugin& operator=(const CSharedAudioPlugin&) = delete;

    std::int32_t AddRef() override { return m_count.fetch_add(1, std::memory_order_seq_cst) + 1; }
    std::int32_t Release() override
    {
        const std::int32_t count = m_count.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (count == 0)
            delete this;
        return count;
    }
    std::int32_t GetRefCount() const override { return m_count.load(std::memory_order_acquire); }
    Plugin::IAudioPlugin& Get() const override { return *m_plugin; }

    // Audio thread: false while a set-up runs (skip the block).
    bool TryEnterProcessing() { return !m_busy.exchange(true, std::memory_order_acquire); }
    void LeaveProcessing() { m_busy.store(false, std::memory_order_release); }
    // Off the audio thread: waits for the block in progress, if any (one block at most).
    void EnterSetUp();
    void LeaveSetUp() { m_busy.store(false, std::memory_order_release); }

private:
    ~CSharedAudioPlugin() override;

    Plugin::IAudioPlugin* m_plugin; // owned
    std::atomic<std::int32_t> m_count{1};
    std::atomic<bool> m_busy{false}; // a block or a set-up runs
};

} // namespace Velto::Audio::PluginHost
