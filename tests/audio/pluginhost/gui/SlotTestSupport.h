#pragma once

// A slot action's world in small: an application model of named objects that a test fills, a
// skin UI capture and a state-changed command that record what they saw, hosted plug-ins with
// parameters and an optional editor, and values that hold them.

#include "../HostingTestSupport.h"
#include "audio/plugin/PluginEditor.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"
#include "core/DynamicObject.h"
#include "core/FakeTimerProvider.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/MTCaptureParam.h"
#include "gui/WidgetInterfaces.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SlotTest
{

using namespace Velto;
using namespace Velto::Audio::PluginHost;
using DataModel::Objects::CCaptureCustomProperty;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureString;

// The application model: objects by id, each answering the interfaces it was registered with.
class CFakeModel : public AppEngine::IAppModelConnect
{
public:
    Runtime::IDynamicObject* FindObject(const char* id) override
    {
        auto found = m_objects.find(id != nullptr ? id : "");
        return found != m_objects.end() ? found->second.get() : nullptr;
    }
    System::IThreadInvoker* GetThreadInvoker() override { return &invoker; }
    System::ITimerProvider* GetTimerProvider() override { return &timers; }

    CCaptureParam& AddParam(const std::string& id, double min = 0.0, double max = 1.0, double value = 0.0)
    {
        auto param = std::make_unique<CCaptureParam>();
        param->GetParamInfo().SetMin(min);
        param->GetParamInfo().SetMax(max);
        param->GetParamInfo().SetName(id.c_str());
        param->SetValue(value);
        Object(id).AddMember<DataModel::ICaptureParam>(param.get(), Core::kBorrowed);
        Object(id).AddMember<DataModel::IConstCaptureParam>(param.get(), Core::kBorrowed);
        m_params.push_back(std::move(param));
        return *m_params.back();
    }
    CCaptureString& AddString(const std::string& id, const char* defaultText = "")
    {
        auto text = std::make_unique<CCaptureString>();
        text->GetStringInfo().SetDefaultValue(defaultText);
        text->SetValue(defaultText);
        Object(id).AddMember<DataModel::ICaptureString>(text.get(), Core::kBorrowed);
        Object(id).AddMember<DataModel::IConstCaptureString>(text.get(), Core::kBorrowed);
        m_strings.push_back(std::move(text));
        return *m_strings.back();
    }
    CCaptureCustomProperty& AddProperty(const std::string& id)
    {
        auto property = std::make_unique<CCaptureCustomProperty>();
        Object(id).AddMember<DataModel::ICaptureCustomProperty>(property.get(), Core::kBorrowed);
        Object(id).AddMember<DataModel::IConstCaptureCustomProperty>(property.get(), Core::kBorrowed);
        m_properties.push_back(std::move(property));
        return *m_properties.back();
    }
    void AddWidget(GUI::IWidget& widget)
    {
        Object(CLoadAudioPluginAction::kHostWidgetId)
            .AddMember(new Core::TOwnership<GUI::IWidget>(&widget, Core::kBorrowed),
                       CLoadAudioPluginAction::kHostWidgetTypeId);
    }

    TessellarTest::CFakeInvoker invoker;
    TessellarTest::CFakeTimerProvider timers;

private:
    Runtime::CDynamicObject& Object(const std::string& id)
    {
        auto& object = m_objects[id];
        if (!object)
            object = std::make_unique<Runtime::CDynamicObject>();
        return *object;
    }

    std::vector<std::unique_ptr<CCaptureParam>> m_params;
    std::vector<std::unique_ptr<CCaptureString>> m_strings;
    std::vector<std::unique_ptr<CCaptureCustomProperty>> m_properties;
    std::map<std::string, std::unique_ptr<Runtime::CDynamicObject>> m_objects;
};

// The skin UI's capture: counts brackets and whether one is open.
class CRecordingCapture : public Core::ICapture
{
public:
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_started; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_ended; }
    bool IsCapturing() const override { return depth > 0; }
    void StartCapture() override
    {
        ++depth;
        ++starts;
    }
    void StopCapture() override { --depth; }

    int depth = 0;
    int starts = 0;

private:
    mutable Core::CEventProvider m_started;
    mutable Core::CEventProvider m_ended;
};

// The plug-in GUI's state-changed command: counts its runs, and those inside a skin UI capture.
class CStateChanged : public Core::ICommand
{
public:
    explicit CStateChanged(const CRecordingCapture& capture) : m_capture(capture) {}
    void Execute() override
    {
        ++runs;
        if (m_capture.IsCapturing())
            ++runsInCapture;
    }
    int runs = 0;
    int runsInCapture = 0;

private:
    const CRecordingCapture& m_capture;
};

// The hosted parameters of a fake processor: "P0", "P1"... ranging 0 to 10 (or multi-thread ones).
template <class TParam> class TParamList : public Audio::Plugin::IPluginParams
{
public:
    explicit TParamList(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto param = std::make_unique<TParam>();
            param->GetParamInfo().SetMax(10.0);
            param->GetParamInfo().SetName(("P" + std::to_string(i)).c_str());
            m_params.push_back(std::move(param));
        }
    }
    int GetCount() const override { return static_cast<int>(m_params.size()); }
    const DataModel::ICaptureParam& GetAt(int index) const override { return *m_params[static_cast<std::size_t>(index)]; }
    DataModel::ICaptureParam& GetAt(int index) override { return *m_params[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::unique_ptr<TParam>> m_params;
};

template <class TParam> class TParamsProcessor : public Test::CFakeProcessor
{
public:
    explicit TParamsProcessor(int count) : Test::CFakeProcessor(2, 2), params(count) {}
    const Audio::Plugin::IConstPluginParams& GetParams() const override { return params; }
    Audio::Plugin::IPluginParams& GetParams() override { return params; }
    TParamList<TParam> params;
};
using CParamsProcessor = TParamsProcessor<CCaptureParam>;

// An editor that records what the window does with it.
class CFakeEditor : public Audio::Plugin::IPluginEditor
{
public:
    Core::C2DSize GetSize() const override { return open ? size : Core::C2DSize(0, 0); }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }
    bool Open(GUI::IWidget* host) override
    {
        ++opens;
        open = host != nullptr && opensWell;
        return open;
    }
    void Close() override
    {
        if (open)
            ++closes;
        open = false;
    }
    void UpdateBounds() override { ++fits; }
    void Resize(const Core::C2DSize& next)
    {
        size = next;
        sizeChanged.Notify();
    }

    Core::C2DSize size{200, 120};
    bool open = false;
    bool opensWell = true;
    int opens = 0;
    int closes = 0;
    int fits = 0;
    Core::CEventProvider sizeChanged;
};

// A hosted plug-in with parameters and, when given, an editor (not owned).
class CSlotPlugin : public Test::CFakePlugin
{
public:
    CSlotPlugin(Test::CFakeProcessor* processor, Audio::Plugin::IPluginEditor* editor,
                Test::CDestructionLog* log = nullptr)
        : Test::CFakePlugin(processor, log), m_editor(editor)
    {
    }
    Audio::Plugin::IPluginEditor* GetEditor() override { return m_editor; }

private:
    Audio::Plugin::IPluginEditor* m_editor;
};

// A value naming a plug-in: loaded (with the plug-in), or missing (null).
inline std::unique_ptr<Test::CFakePluginValue> MakeSlotValue(Audio::Plugin::IAudioPlugin* plugin)
{
    auto value = std::make_unique<Test::CFakePluginValue>();
    if (plugin != nullptr)
        value->Install(plugin);
    return value;
}

// The ids of a fully configured slot 3.
inline void ConfigureSlot(CLoadAudioPluginAction::CAttributes& a, int controls)
{
    a.pluginPropertyId = "dsp.input_property3";
    a.sampleRateParamId = "dsp.sample_rate";
    a.maxBlockSizeParamId = "dsp.max_block_size";
    a.pluginNameStringId = "slot.name";
    a.customNameStringId = "slot.custom_name";
    a.errorParamId = "slot.error";
    a.bypassParamId = "slot.bypass";
    a.loadedParamId = "slot.loaded";
    a.showEditorParamId = "slot.show_editor";
    a.editorHPositionParamId = "slot.editor_x";
    a.editorVPositionParamId = "slot.editor_y";
    a.trackUndoParamId = "slot.track_undo";
    a.messageStringId = "slot.message";
    a.paramMappingPropertyId = "dsp.input_property64";
    a.displayPrefix = "Slot 3: ";
    for (int i = 0; i < controls; ++i)
    {
        a.mappingParamIds.push_back("control" + std::to_string(i));
        a.mappingNameStringIds.push_back("control" + std::to_string(i) + ".name");
        a.mappingEnabledParamIds.push_back("control" + std::to_string(i) + ".enabled");
    }
}

// The model objects of ConfigureSlot.
inline void FillModel(CFakeModel& model, int controls)
{
    model.AddProperty("dsp.input_property3");
    model.AddParam("dsp.sample_rate", 0.0, 192000.0, 44100.0);
    model.AddParam("dsp.max_block_size", 0.0, 8192.0, 512.0);
    for (const char* id : {"dsp.connected_inputs_count", "dsp.connected_outputs_count", "dsp.input_busses_count",
                           "dsp.output_busses_count"})
        model.AddParam(id, 0.0, 64.0, 2.0);
    model.AddParam("alive", 0.0, 1.0, 1.0);
    model.AddString("slot.name");
    model.AddString("slot.custom_name");
    model.AddString("slot.message");
    for (const char* id : {"slot.error", "slot.bypass", "slot.loaded", "slot.show_editor"})
        model.AddParam(id);
    model.AddParam("slot.editor_x", -10000.0, 1.0e7, CLoadAudioPluginAction::kUnsetPosition);
    model.AddParam("slot.editor_y", -10000.0, 1.0e7, CLoadAudioPluginAction::kUnsetPosition);
    model.AddParam("slot.track_undo", 0.0, 1.0, 1.0);
    model.AddProperty("dsp.input_property64");
    for (int i = 0; i < controls; ++i)
    {
        model.AddParam("control" + std::to_string(i), 0.0, 100.0);
        model.AddString("control" + std::to_string(i) + ".name", "Unassigned");
        model.AddParam("control" + std::to_string(i) + ".enabled");
    }
}

} // namespace SlotTest
