// Putting a plug-in into a slot from a file the user picks, pointing a missing one at a new file,
// and telling the user when the slot's plug-in is missing.

#include "audio/auhost/AUPluginLoader.h"
#include "audio/auhost/AUPluginPropertyValue.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "core/SystemFolders.h"
#include "datamodel/CustomPropertyInfo.h"
#include "gui/DropDownDialog.h"
#include "gui/NativeHandles.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/FileDialog.h"
#include "platform/appkit/NSWindow.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Velto::Audio::PluginHost
{

namespace
{

// What the three formats differ in, as the user meets it.
struct SFormat
{
    const char* kind;
    // The file types the dialog offers. On this system a VST 2 plug-in is also a plain shared object.
    const char* patterns;
    const char* folder;
    const char* choiceTitle;
    const char* errorPiece;
};

const SFormat& FormatOf(int format)
{
    static const SFormat formats[] = {
        {"VST Plug-In", "*.vst;*.so", "/Library/Audio/Plug-ins/VST", "VST Plug-In Shell - Select",
         "VST plug-in."},
        {"VST3 Plug-In", "*.vst3", "/Library/Audio/Plug-Ins/VST3", "VST3 Plug-In Shell - Select",
         "VST3 plug-in."},
        {"Audio Unit", "*.component", "/Library/Audio/Plug-ins/Components", "AU Plug-In Shell - Select",
         "Audio Unit plug-in."},
    };
    return formats[format];
}

constexpr const char* kChoicePrompt = "Please select the plug-in to insert:";

// The folder a dialog opens in: a Mac folder stands for this system's folders of its kind; where
// none of them is made yet, the nearest folder above them that is (a file chooser shown a folder
// that does not exist starts anywhere, at "/").
std::string ShownFolder(const char* folder)
{
    char* mapped = nullptr;
    System::FindMappedSystemFolder(folder, mapped);
    const std::unique_ptr<char[]> owned(mapped);
    std::filesystem::path shown = mapped != nullptr ? mapped : (folder != nullptr ? folder : "");
    std::error_code error;
    while (!shown.empty() && shown.has_relative_path() && !std::filesystem::is_directory(shown, error))
        shown = shown.parent_path();
    return shown.string();
}

NSObject* OwnerOf(GUI::IWidget* host)
{
    return host != nullptr ? host->GetOwnerHandle() : nullptr;
}

// The path the user chose, or "" when the dialog was cancelled.
std::string AskForFile(const std::string& title, const std::string& kind, const SFormat& format,
                       const std::string& folder, GUI::IWidget* host)
{
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle(title.c_str());
    // A bundle is one plug-in: it is picked, not browsed into.
    dialog.SetOpenBundles(false);
    dialog.SetDefaultDirectory(folder.c_str());
    dialog.SetFileTypes(kind.c_str(), format.patterns);
    char* path = nullptr;
    const bool chosen = dialog.Show(OwnerOf(host), path);
    const std::unique_ptr<char[]> owned(path);
    return chosen && path != nullptr ? std::string(path) : std::string();
}

// The candidate the user picks: its index, or -1 when the dialog was cancelled or nothing chosen.
int AskForCandidate(const char* title, const std::vector<std::string>& names, GUI::IWidget& host)
{
    GUI::Dialogs::CDropDownDialog dialog;
    dialog.SetTitle(title);
    dialog.SetMessage(kChoicePrompt);
    for (const std::string& name : names)
        dialog.AddItem(name.c_str());
    if (!dialog.Create(host.GetOwnerHandle()))
        return -1;
    int index = -1;
    if (!dialog.Run(index) || index < 0 || index >= static_cast<int>(names.size()))
        return -1;
    return index;
}

template <class TList> std::vector<std::string> NamesOf(const TList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.emplace_back(list[i].name.GetString());
    return names;
}

constexpr int kDeclined = -1;
constexpr int kNoChoice = -2;

// Which candidate to load: kNoChoice when there is none to make (the format's default is loaded),
// kDeclined when the user declined.
int ChooseCandidate(const char* title, const std::vector<std::string>& names, GUI::IWidget* host)
{
    if (names.size() <= 1 || host == nullptr)
        return kNoChoice;
    return AskForCandidate(title, names, *host);
}

// The bundle's file name without its extension.
std::string BundleName(const std::string& path)
{
    std::filesystem::path bundle(path);
    if (!bundle.has_filename())
        bundle = bundle.parent_path();
    return bundle.filename().replace_extension().string();
}

} // namespace

CLoadAudioPluginAction::IProperty* CLoadAudioPluginAction::WritablePluginProperty() const
{
    // The skin binds the read side; the model's property object offers both.
    return m_pluginProperty != nullptr ? dynamic_cast<IProperty*>(m_pluginProperty) : nullptr;
}

bool CLoadAudioPluginAction::ReplacePluginValue(const DataModel::Objects::IDynamicPropertyValue& value,
                                                const char* customName, bool asGesture)
{
    UpdateParamMapping(-1);
    if (m_customName != nullptr)
        m_customName->SetValue(customName);
    // A reaction to the mapping or the name may have disconnected the action.
    IProperty* property = WritablePluginProperty();
    if (property == nullptr)
        return false;
    if (asGesture)
        property->StartCapture();
    property->SetValue(value);
    if (asGesture)
        property->StopCapture();
    return true;
}

void CLoadAudioPluginAction::ConnectNewValue(IAudioPluginPropertyValue& value)
{
    if (m_pluginProperty != nullptr)
        if (Runtime::IClonableNamedObjectsFactory* metadata =
                m_pluginProperty->GetInfo().GetMetadataFactory())
            value.ConnectMetadata(*metadata);
    if (m_preferences != nullptr)
        value.ConnectPreferences(*m_preferences);
    value.Init(GetAudioInitInfo());
}

void CLoadAudioPluginAction::LoadVST()
{
    LoadFromFile(EPluginFormat::kVST);
}

void CLoadAudioPluginAction::LoadVST3()
{
    LoadFromFile(EPluginFormat::kVST3);
}

void CLoadAudioPluginAction::LoadAU()
{
    LoadFromFile(EPluginFormat::kAU);
}

void CLoadAudioPluginAction::LoadFromFile(EPluginFormat format)
{
    const SFormat& f = FormatOf(static_cast<int>(format));
    const std::string kind = std::string(f.kind) + " (32-bit)";
    std::string folder = f.folder;
    if (format == EPluginFormat::kVST && m_vstPath != nullptr && m_vstPath->GetValue() != nullptr)
        folder = m_vstPath->GetValue();
    const std::string path = AskForFile("Open " + kind, kind, f, ShownFolder(folder.c_str()), m_hostWidget);
    if (path.empty())
        return;

    std::unique_ptr<CAudioPluginPropertyValue> reference;
    bool loaded = false;
    switch (format)
    {
    case EPluginFormat::kVST:
    {
        // Listing opens the file: only a plug-in file or bundle of the format is listed.
        const VSTHost::VSTPluginList list =
            VSTHost::CVSTPluginPropertyValue::IsAcceptablePluginPath(path.c_str())
                ? VSTHost::ListVSTPluginsInBundle(path.c_str())
                : VSTHost::VSTPluginList();
        const int chosen = ChooseCandidate(f.choiceTitle, NamesOf(list), m_hostWidget);
        if (chosen == kDeclined)
            return;
        const std::int32_t shellId = chosen >= 0 ? list[chosen].shellPluginID : 0;
        auto value = std::make_unique<VSTHost::CVSTPluginPropertyValue>();
        ConnectNewValue(*value);
        loaded = value->LoadPlugin(path.c_str(), shellId);
        reference = std::move(value);
        break;
    }
    case EPluginFormat::kVST3:
    {
        const VST3Host::VST3ClassList list =
            VST3Host::CVST3PluginPropertyValue::IsAcceptablePluginPath(path.c_str())
                ? VST3Host::ListVST3AudioModuleClasses(path.c_str())
                : VST3Host::VST3ClassList();
        const int chosen = ChooseCandidate(f.choiceTitle, NamesOf(list), m_hostWidget);
        if (chosen == kDeclined)
            return;
        const Steinberg::FUID classId =
            list.GetCount() > 0 ? list[chosen >= 0 ? chosen : 0].classId : Steinberg::FUID();
        auto value = std::make_unique<VST3Host::CVST3PluginPropertyValue>();
        ConnectNewValue(*value);
        loaded = value->LoadPlugin(path.c_str(), classId);
        reference = std::move(value);
        break;
    }
    case EPluginFormat::kAU:
    {
        const AUHost::AUComponentList list = AUHost::ListAudioUnitsInBundle(path.c_str());
        const int chosen = ChooseCandidate(f.choiceTitle, NamesOf(list), m_hostWidget);
        if (chosen == kDeclined)
            return;
        AUHost::CAUIdentifier id{0, 0, 0};
        std::string name = BundleName(path);
        if (list.GetCount() > 0)
        {
            id = list[chosen >= 0 ? chosen : 0].id;
            name = list[chosen >= 0 ? chosen : 0].name.GetString();
        }
        auto value = std::make_unique<AUHost::CAUPluginPropertyValue>();
        ConnectNewValue(*value);
        loaded = value->OpenComponent(id, name.c_str());
        reference = std::move(value);
        break;
    }
    }

    if (!loaded)
    {
        if (m_hostWidget != nullptr)
        {
            const std::string text =
                std::string("Could not load \"") + reference->GetPluginName().GetString() +
                "\"\n\nPlease check that this is a compatible " + "32-bit " + f.errorPiece;
            GUI::ShowErrorMessage(OwnerOf(m_hostWidget), text.c_str(), "Error Loading the Plug-In");
        }
        return;
    }
    if (m_pluginProperty == nullptr)
        return;
    // Equal values hold the same running plug-in; a missing one compares equal to any value of the
    // same identity, so the plug-in just found for it must not be dropped.
    const IAudioPluginPropertyValue* current = CurrentPluginValue();
    if (current != nullptr && current->GetPlugin() != nullptr &&
        reference->IsEqual(m_pluginProperty->GetValue()))
        return;
    if (!ReplacePluginValue(*reference, "", true))
        return;
    if (!m_editorWindow || !m_editorWindow->IsCreated())
        ShowEditorOrReportMissing(true, true);
}

void CLoadAudioPluginAction::RelocateVST()
{
    RelocateFromFile(EPluginFormat::kVST);
}

void CLoadAudioPluginAction::RelocateVST3()
{
    RelocateFromFile(EPluginFormat::kVST3);
}

void CLoadAudioPluginAction::RelocateFromFile(EPluginFormat format)
{
    IAudioPluginPropertyValue* current = CurrentPluginValue();
    if (current == nullptr || format == EPluginFormat::kAU)
        return;
    const bool vst = format == EPluginFormat::kVST;
    const char* classId = vst ? Runtime::TTypeInfo<VSTHost::CVSTPluginPropertyValue>::TypeId
                              : Runtime::TTypeInfo<VST3Host::CVST3PluginPropertyValue>::TypeId;
    if (current->GetInterface(classId) == nullptr)
        return;

    // The copy keeps the path, the plug-in's identity and its saved state; the slot keeps its
    // value until the copy has found the plug-in.
    const std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy(current->Clone());
    if (copy == nullptr)
        return;
    auto* vstCopy =
        vst ? static_cast<VSTHost::CVSTPluginPropertyValue*>(copy->GetInterface(classId)) : nullptr;
    auto* vst3Copy =
        vst ? nullptr : static_cast<VST3Host::CVST3PluginPropertyValue*>(copy->GetInterface(classId));
    if (vstCopy == nullptr && vst3Copy == nullptr)
        return;

    const SFormat& f = FormatOf(static_cast<int>(format));
    const std::string kind = std::string(f.kind) + " (32-bit)";
    const std::string name =
        std::string(vst ? vstCopy->GetPluginName().GetString() : vst3Copy->GetPluginName().GetString()) +
        " (32-bit)";
    std::string folder = f.folder;
    if (vst && m_vstPath != nullptr && m_vstPath->GetValue() != nullptr)
        folder = m_vstPath->GetValue();
    const std::string shown = ShownFolder(folder.c_str());
    for (;;)
    {
        const std::string path = AskForFile("Locate " + name, kind, f, shown, m_hostWidget);
        if (path.empty())
            return;
        const bool reloaded = vst ? vstCopy->ReloadFrom(path.c_str()) : vst3Copy->ReloadFrom(path.c_str());
        if (reloaded)
        {
            if (IProperty* property = WritablePluginProperty())
            {
                property->StartCapture();
                property->SetValue(*copy);
                property->StopCapture();
            }
            return;
        }
        if (m_hostWidget != nullptr)
        {
            const std::string text =
                "Could not reload \"" + name + "\" from this file.\n\nPlease select a compatible plug-in.";
            GUI::ShowErrorMessage(OwnerOf(m_hostWidget), text.c_str(), "Error Relocating the Plug-In");
        }
    }
}

void CLoadAudioPluginAction::ShowEditorOrReportMissing(bool show, bool updateParameter)
{
    ShowEditor(show, updateParameter);
    if (IsPluginLoaded())
        return;
    IAudioPluginPropertyValue* reference = CurrentPluginValue();
    if (reference == nullptr || m_hostWidget == nullptr)
        return;
    const std::string name = reference->GetPluginName().GetString();
    std::string text = "Could not load the following plug-in:\n";
    if (const auto* vst = static_cast<const VSTHost::CVSTPluginPropertyValue*>(
            reference->GetInterface(Runtime::TTypeInfo<VSTHost::CVSTPluginPropertyValue>::TypeId)))
        text += std::string(vst->GetPath().GetString()) +
                "\n\nPlease check that your VST plug-in is properly installed and " + "32-bit " +
                "compatible.\n\nYou may also want to verify your vst plug-ins directory in the preferences.";
    else
        text += name + "\n\nPlease check that your plug-in is properly installed and " + "32-bit " +
                "compatible.\n";
    GUI::ShowInfoMessage(OwnerOf(m_hostWidget), text.c_str(), ("Error Loading " + name).c_str());
}

} // namespace Velto::Audio::PluginHost
