#include "audio/pluginhost/gui/LoadAudioPluginAction.h"

#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/gui/AudioPluginIOWindow.h"
#include "core/DynamicObject.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"
#include "datamodel/CustomPropertyInfo.h"
#include "gui/NativeHandles.h"
#include "gui/WidgetInterfaces.h"
#include "gui/widgets/GUISysFineEditDialogs.h"
#include "platform/appkit/NSWindow.h"
#include "serialization/MemDataObject.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace Velto::Audio::PluginHost
{

// Renaming a slot and editing its hosted plug-in's audio I/O map.

namespace
{

constexpr int kRenameWidth = 120;
constexpr const char* kReopenFailedTitle = "Audio I/O Failed";
constexpr const char* kReopenFailedText = "The plug-in could not be opened again with the new audio I/O; it keeps "
                                          "running as it was.";

// A connected-count parameter as a whole number of channels, rounded to the nearest.
int RoundedCount(const DataModel::IConstCaptureParam& param)
{
    const double value = param.GetValue();
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value + 0.5, 0.0, 2147483647.0));
}

} // namespace

void CLoadAudioPluginAction::CRenameDialogDeleter::operator()(CRenameDialog* dialog) const
{
    delete dialog;
}

void CLoadAudioPluginAction::Rename()
{
    if (m_customName == nullptr || m_hostWidget == nullptr)
        return;
    m_renameDialog.reset();
    m_renameDialog.reset(new CRenameDialog(*m_customName));
    CRenameDialog& dialog = *m_renameDialog;
    dialog.SetEditWidth(kRenameWidth);
    dialog.SetVisible(false);
    if (!dialog.Create(*m_hostWidget))
        return;
    dialog.SetPosition(m_popupPosition);
    dialog.BringToFront();
    dialog.SetVisible(true);
    dialog.RunModal();
}

void CLoadAudioPluginAction::ReportReopenFailure(const std::string& reason)
{
    std::string text = kReopenFailedText;
    if (!reason.empty())
        text += " (" + reason + ")";
    if (m_log != nullptr)
        m_log->Log(Core::kSeverityError, (std::string(kReopenFailedTitle) + ": " + text).c_str(), 0);
    if (m_hostWidget != nullptr)
        GUI::ShowErrorMessage(m_hostWidget->GetOwnerHandle(), text.c_str(), kReopenFailedTitle);
}

void CLoadAudioPluginAction::EditAudioIO()
{
    IAudioPluginPropertyValue* value = CurrentPluginValue();
    if (value == nullptr || value->GetPlugin() == nullptr || m_connectedInputs == nullptr ||
        m_connectedOutputs == nullptr)
        return;
    // The window reads the processor while the modal run lets anything happen to the slot: the
    // instance is held for as long as the window shows it.
    IAudioPluginItem* plugin = value->GetPlugin();
    plugin->AddRef();
    struct CRelease
    {
        IAudioPluginItem* item;
        ~CRelease() { item->Release(); }
    } release{plugin};

    DSP::CProcessorIOMap map(value->GetIOMap());
    const int channels = std::max(RoundedCount(*m_connectedInputs), RoundedCount(*m_connectedOutputs));
    CAudioPluginIOWindow window(map, plugin->Get().GetAudioProcessor(), channels, channels);
    const char* custom = m_customName != nullptr ? m_customName->GetValue() : nullptr;
    const std::string name = custom != nullptr && *custom != '\0' ? std::string(custom)
                                                                  : std::string(value->GetPluginName().GetString());
    window.SetTitle((name + " Audio I/O").c_str());
    const bool accepted = window.ShowModal(m_hostWidget);

    // The slot may have changed while the window ran: only its own instance is rebuilt.
    value = CurrentPluginValue();
    if (!accepted || value == nullptr || value->GetPlugin() != plugin || map == value->GetIOMap())
        return;
    IProperty* property = WritablePluginProperty();
    if (property == nullptr)
        return;

    Serialization::CMemDataObject saved;
    if (!value->SerializeTo(saved))
    {
        ReportReopenFailure("its state could not be saved");
        return;
    }
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> fresh(
        static_cast<DataModel::Objects::IDynamicPropertyValue*>(Runtime::CreateObject(
            value->GetTypeId(), Runtime::TTypeInfo<DataModel::Objects::IDynamicPropertyValue>::TypeId)));
    auto* hosted = fresh ? Runtime::QueryInterface<IAudioPluginPropertyValue>(fresh.get()) : nullptr;
    if (hosted == nullptr)
        return;
    ConnectNewValue(*hosted);
    // What the read answers does not matter: a record read in part still names the plug-in, and
    // whether it runs again is what counts.
    fresh->DeSerializeFrom(saved);
    if (hosted->GetPlugin() == nullptr)
    {
        // Publishing it would swap the working instance for a missing one.
        ReportReopenFailure(hosted->GetMissingReason());
        return;
    }
    hosted->SetIOMap(map);
    property->StartCapture();
    property->SetValue(*fresh);
    property->StopCapture();
}

} // namespace Velto::Audio::PluginHost
