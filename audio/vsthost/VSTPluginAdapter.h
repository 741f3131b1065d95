#pragma once

// A loaded VST 2 effect as a framework plug-in. The adapter opens the effect, describes it (name,
// vendor, category), owns its audio processor (with the parameters) and one preset per program,
// and writes and reads the effect's state record:
//
//   "version"        int     2
//   "bypassed"       bool    the processor's bypass
//   "uniqueID"       int     the effect's unique id; a record of another effect is refused whole
//   "chunk"          data    the effect's bank chunk, for effects that keep their state as a chunk
//   "p0", "p1", ...  double  every parameter value, for the other effects
//   "programNumber"  int     the current program
//   "programName"    string  its name
//
// A record below version 2 carries a program chunk and no program entries.
//
// The effect's resvd1 points at its adapter from the start of construction to the start of
// destruction; the host callback serves the effect through it while the adapter is ready.
//
// Threads: construction, destruction, state and presets on the control thread (the GUI side of the
// hosting layer); the processor is driven from the audio thread.

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/vsthost/VSTAudioProcessor.h"
#include "audio/vsthost/VSTPreset.h"
#include "core/Collection.h"
#include "platform/corefoundation/CFBundle.h"
#include "platform/vst2/VST2.h"

#include <atomic>
#include <memory>

namespace Velto::Audio::VSTHost
{

class CVSTEditorAdapter;

class CVSTPluginAdapter : public virtual Plugin::IAudioPlugin
{
public:
    static constexpr std::int32_t kStateVersion = 2;

    // Takes over the effect (open or not) and the bundle reference; sends effOpen. Made by
    // LoadVSTPlugin only. fileName names the effect when it gives no name of its own.
    CVSTPluginAdapter(AEffect* effect, CFBundleRef bundle, const char* fileName);
    CVSTPluginAdapter(const CVSTPluginAdapter&) = delete;
    CVSTPluginAdapter& operator=(const CVSTPluginAdapter&) = delete;
    // Suspends a resumed effect (effMainsChanged 0), closes it (effClose) and releases the bundle.
    ~CVSTPluginAdapter() override;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // True when the record was applied whole. A record of another effect changes nothing. A
    // chunk read stays in force: the record's program is selected only where the effect is in
    // another, and the chunk is then sent again.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return &m_productInfo; }
    Plugin::IAudioProcessor* GetAudioProcessor() override { return &m_processor; }
    // Null for an effect without an editor.
    Plugin::IPluginEditor* GetEditor() override;
    Containers::IVector<Plugin::IPreset>& GetPresets() override { return m_presets; }

    VstInt32 GetUniqueID() const { return m_effect->uniqueID; }
    std::int32_t GetStateVersion() const { return m_stateVersion; }
    AEffect* GetEffect() const { return m_effect; }
    CVSTAudioProcessor& GetProcessor() { return m_processor; }
    CVSTEditorAdapter* GetEditorAdapter() { return m_editor.get(); }

    // Any thread: the host callback serves the effect only while this is true.
    bool IsReady() const { return m_ready.load(std::memory_order_acquire); }
    // The adapter in an effect's resvd1, or null.
    static CVSTPluginAdapter* FromEffect(const AEffect* effect)
    {
        return effect != nullptr ? reinterpret_cast<CVSTPluginAdapter*>(effect->resvd1) : nullptr;
    }

    // The framework's category code for an effect's category answer and flags.
    static int GetCategoryCode(VstIntPtr category, VstInt32 flags);

private:
    // Written on the control thread, read by the host callback on any thread.
    std::atomic<bool> m_ready{false};
    DSP::CFilterProductInfo m_productInfo;
    CFBundleRef m_bundle;
    AEffect* m_effect;
    CVSTAudioProcessor m_processor;
    std::int32_t m_stateVersion = kStateVersion;
    CoreUtilities::TDynamicCollection<CVSTPreset, Plugin::IPreset, Containers::IVector<Plugin::IPreset>>
        m_presets;
    // Goes before the effect is closed: closing an open editor sends effEditClose.
    std::unique_ptr<CVSTEditorAdapter> m_editor;
};

} // namespace Velto::Audio::VSTHost
