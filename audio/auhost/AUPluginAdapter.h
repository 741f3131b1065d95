#pragma once

// An opened Audio Unit as a framework plug-in. The adapter describes the unit (name, vendor,
// category from its type), owns its audio processor (with the parameters, and through it the
// unit) and one preset per factory preset, and writes and reads the unit's state record:
//
//   "version"            int   1
//   "bypassed"           bool  the processor's bypass
//   "auId.type"          int   the identifier's codes; a record of another unit is refused whole
//   "auId.subType"       int
//   "auId.manufacturer"  int
//   "chunk"              data  the unit's class information as a binary property list, when the
//                              unit gives it
//
// A unit that refuses the class information it is given runs on with its own values, but the
// record it refused is kept and written in the place of its own state until the unit's own state
// changes (see RefusedRecord.h).
//
// Threads: construction, destruction, state and presets on the control thread (the GUI side of the
// hosting layer); the processor is driven from the audio thread.

#include "audio/auhost/AUAudioProcessor.h"
#include "audio/auhost/AUIdentifier.h"
#include "audio/auhost/AUPreset.h"
#include "audio/auhost/AUStateData.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPlugin.h"
#include "core/Collection.h"
#include "serialization/RefusedRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velto::Audio::AUHost
{

class CAUEditorAdapter;

class CAUPluginAdapter : public virtual Plugin::IAudioPlugin
{
public:
    static constexpr std::int32_t kStateVersion = 1;

    // Takes over the opened unit (the processor closes it). Made by OpenAudioUnit.
    CAUPluginAdapter(AudioUnit unit, const char* name, const char* manufacturer, const CAUIdentifier& id);
    CAUPluginAdapter(const CAUPluginAdapter&) = delete;
    CAUPluginAdapter& operator=(const CAUPluginAdapter&) = delete;
    ~CAUPluginAdapter() override;

    // True when every write was taken; a unit without class information writes no "chunk". The
    // kept record instead, as long as a refused one is kept.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // A record of another unit changes nothing and answers false. Otherwise the version, bypass and
    // class information are applied; true when all were read and the class information was taken
    // by the unit, else the stream's IsIncremental. Class information the unit refuses is kept.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    // Why the unit refused the class information the last DeSerializeFrom gave it; "" when it took
    // it, or was given none.
    const std::string& GetStateRefusal() const { return m_stateRefusal; }
    bool KeepsRefusedRecord() const { return m_refused.IsKept(); }

    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return &m_productInfo; }
    Plugin::IAudioProcessor* GetAudioProcessor() override { return &m_processor; }
    // Null for a unit without a view.
    Plugin::IPluginEditor* GetEditor() override;
    Containers::IVector<Plugin::IPreset>& GetPresets() override { return m_presets; }

    const CAUIdentifier& GetIdentifier() const { return m_identifier; }
    std::int32_t GetStateVersion() const { return m_stateVersion; }
    CAUAudioProcessor& GetProcessor() { return m_processor; }
    CAUEditorAdapter* GetEditorAdapter() { return m_editor.get(); }
    AudioUnit GetUnit() const { return m_processor.GetUnit(); }

    // The framework's category code for a component type.
    static int GetCategoryCode(std::uint32_t type);

private:
    // The unit's own state, whatever record is kept.
    bool WriteOwnState(Serialization::IWriteDataStream& stream) const;

    DSP::CFilterProductInfo m_productInfo;
    CAUIdentifier m_identifier;
    CAUAudioProcessor m_processor;
    std::int32_t m_stateVersion = kStateVersion;
    CoreUtilities::TDynamicCollection<CAUPreset, Plugin::IPreset, Containers::IVector<Plugin::IPreset>>
        m_presets;
    // Goes before the processor closes the unit.
    std::unique_ptr<CAUEditorAdapter> m_editor;
    std::string m_stateRefusal;
    // Forgotten by a save once the unit's own state has changed.
    mutable Serialization::TRefusedRecord<CAUStateData> m_refused;
};

} // namespace Velto::Audio::AUHost
