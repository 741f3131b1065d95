#pragma once

// The framework's own plug-in core offered through the interfaces of hosted plug-ins
// (IAudioPlugin, IAudioProcessor, IPluginEditor), so that code written against them loads either
// kind. The processor mirrors the core's input and output parameters as parameter objects
// (inputs first, "Bypass" at 0) and drives the core's processing around the bypass manager.
//
// Threads: Process on the host's audio thread; everything else on its control thread (the GUI
// thread for the editor). Process only tries the core's locks: when new settings are being applied
// (Init, Start, Reset, Stop) or an internal DSP state is read, that block is rendered as silence.
// The parameters' values are atomic; their events are CMTEventProviders notified on the thread
// that changes them (the audio thread for outputs and MIDI-driven inputs): listeners must be
// short and must not wait for another thread.

#include "audio/midi/MIDICCMessage.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/plugin/InputChanges.h"
#include "audio/plugin/PluginEditor.h"
#include "core/DynamicVector.h"
#include "core/VectorAdapter.h"
#include "datamodel/ParamInfo.h"

#include <atomic>
#include <memory>

namespace Velto::Audio::MIDI
{
class IMIDITarget;
}

namespace Velto::Audio::Plugin
{

class CAudioPluginFromCore : public virtual IAudioPlugin
{
public:
    // One parameter of the processor: its own description, an atomic value kept inside the
    // description's range, the gesture state and four thread-safe events.
    class CParameter : public virtual DataModel::ICaptureParam
    {
    public:
        CParameter() = default;
        CParameter(const CParameter&) = delete;
        CParameter& operator=(const CParameter&) = delete;
        ~CParameter() override = default;

        Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
        double GetValue() const override { return m_value.load(std::memory_order_acquire); }
        const DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_info; }
        // Clamps; value-changed when the stored value changes, value-set in every case.
        void SetValue(double value) override;
        void StartCapture() override;
        void StopCapture() override;
        Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
        Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
        bool IsCapturing() const override { return m_capturing.load(std::memory_order_acquire); }
        Core::IEventProvider& GetValueSetEvent() const { return m_valueSet; }
        // Set-up only, before the parameter is shared.
        DataModel::Objects::CParamInfo& GetParamInfo() { return m_info; }
        // Set-up only: every change of value is noted there, so that the core's block compares
        // only the values that moved.
        void TrackChanges(CInputChangeMark changes) { m_changes = changes; }

    private:
        DataModel::Objects::CParamInfo m_info;
        CInputChangeMark m_changes;
        std::atomic<double> m_value{0.0};     // any thread writes, any reads
        std::atomic<bool> m_capturing{false}; // any thread writes, any reads
        mutable System::CMTEventProvider m_valueChanged;
        mutable System::CMTEventProvider m_valueSet;
        mutable System::CMTEventProvider m_captureStarted;
        mutable System::CMTEventProvider m_captureEnded;
    };

    using CParameters = Core::TNCDynamicVector<CParameter, Core::CStepGrowthStrategy>;

    class CAudioProcessor : public virtual IAudioProcessor
    {
    public:
        // Connects the core to the parameters and resets it to its defaults.
        explicit CAudioProcessor(CAudioPluginInternalsBase& core);
        CAudioProcessor(const CAudioProcessor&) = delete;
        CAudioProcessor& operator=(const CAudioProcessor&) = delete;
        // Shuts the core down, then frees the parameters.
        ~CAudioProcessor() override;

        const DSP::IProcessInfo& GetProcessInfo() const override;
        const DSP::IIOConfiguration& GetIOConfiguration() const override;
        int GetTailSize() const override;
        int GetLatency() const override;
        void Init(double sampleRate, const DSP::CProcessSetup& setup) override;
        // Re-applies the last Init settings (without defaults). Takes the core's locks in their one
        // order, so it may overlap a render (which then gets silence).
        void Start() override;
        void Process(const DSP::CProcessData& data) override;
        void Reset() override;
        void Stop() override;
        void SetBypass(bool bypassed) override;
        // Parameter 0 above 0.5.
        bool IsBypassed() const override;
        const IConstPluginParams& GetParams() const override { return m_allParams; }
        IPluginParams& GetParams() override { return m_allParams; }
        void SetParameterValue(int index, double value) override;

        CParameter& GetParameter(int index) { return m_params[index]; }
        int GetParameterCount() const { return m_params.GetCount(); }
        double GetSampleRate() const { return m_sampleRate; }
        const DSP::CProcessSetup& GetSetup() const { return m_setup; }

    private:
        using CInputView = Containers::TVectorAdapter<CParameter, DataModel::ICaptureParam, CParameters>;
        using COutputView = Containers::TVectorAdapter<CParameter, DataModel::IConstCaptureParam, CParameters>;

        void OnInputsChanged() {}
        // The filter's output values into the output parameters.
        void CopyOutputs();
        // audioThread: the core lock is only tried.
        void RefreshOutputs(MIDI::IMIDITarget* target, bool audioThread);

        CAudioPluginInternalsBase* m_core; // borrowed from the plug-in
        // The input parameters' changes, for the core. Before the parameters, which point at them.
        CInputChanges m_inputChanges;
        CParameters m_params;
        CInputView m_inputParams;
        COutputView m_outputParams;
        CInputView m_allParams;
        Core::TCommand<CAudioProcessor> m_inputChangeCommand{this, &CAudioProcessor::OnInputsChanged};
        double m_sampleRate = 0.0; // control thread
        Core::TCommand<CAudioProcessor> m_outputsUpdatedCommand{this, &CAudioProcessor::CopyOutputs};
        DSP::CProcessSetup m_setup; // control thread
        CMIDICCMessage m_blockCCMessage; // audio thread: the last controller change of the block
    };

    // Without a core, makes a CSharedAudioPluginInternals from the name and the record. The core
    // is owned in both cases; the record's GUI (when not null) gets an editor.
    CAudioPluginFromCore(const char* configurationName, const CPluginInternalsParams& params,
                         CAudioPluginInternalsBase* core = nullptr);
    CAudioPluginFromCore(const CAudioPluginFromCore&) = delete;
    CAudioPluginFromCore& operator=(const CAudioPluginFromCore&) = delete;
    // The editor, then the processor (which shuts the core down), then the core.
    ~CAudioPluginFromCore() override;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    const DSP::IConstFilterProductInfo* GetProductInfo() const override;
    IAudioProcessor* GetAudioProcessor() override { return &m_processor; }
    IPluginEditor* GetEditor() override { return m_editor.get(); }
    IPresets& GetPresets() override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    CAudioPluginInternalsBase& GetCore() { return *m_core; }
    CAudioProcessor& GetProcessor() { return m_processor; }

private:
    std::unique_ptr<CAudioPluginInternalsBase> m_core;
    CAudioProcessor m_processor;
    std::unique_ptr<CPluginEditor> m_editor;
};

} // namespace Velto::Audio::Plugin
