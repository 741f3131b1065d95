// The slot clipboard (copy, cut, paste, paste with the parameter map) and emptying a slot.

#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "audio/pluginhost/gui/SlotClipboard.h"
#include "core/Clipboard.h"
#include "core/ConstBuffer.h"
#include "datamodel/DynamicPropertyValue.h"
#include "gui/NativeHandles.h"
#include "platform/appkit/NSWindow.h"
#include "serialization/ContainerSerializers.h"
#include "serialization/ObjectClipboard.h"
#include "serialization/StorableText.h"

#include <climits>
#include <cstring>
#include <memory>

namespace Velto::Audio::PluginHost
{

namespace SlotClipboard
{

namespace
{

Core::CCharString NameFormat()
{
    Core::CCharString format;
    System::MakeClipboardFormatName(kNameDataType, kNameScope, format);
    return format;
}

// The length of the longest prefix of `length` bytes that does not end inside a UTF-8 sequence.
std::size_t WholeCharacters(const char* text, std::size_t length)
{
    std::size_t end = length;
    // Step back over continuation bytes to the start of the last sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80)
        --end;
    if (end == 0)
        return length;
    const auto lead = static_cast<unsigned char>(text[end - 1]);
    std::size_t needed = 1;
    if ((lead & 0xE0) == 0xC0)
        needed = 2;
    else if ((lead & 0xF0) == 0xE0)
        needed = 3;
    else if ((lead & 0xF8) == 0xF0)
        needed = 4;
    return length - (end - 1) >= needed ? length : end - 1;
}

// The most bytes a map of kMaxMappedParams entries takes, with ample room for the document
// around them and spacing: whatever is larger is refused before it is parsed.
constexpr int kMaxParamsMapBytes = 4096 + 64 * kMaxMappedParams;

bool ParamsMapFits(const System::IClipboard& clipboard)
{
    const std::unique_ptr<Containers::IConstValueIterator<const char*>> formats(clipboard.GetFormats());
    if (formats == nullptr)
        return false;
    Core::CCharString scope;
    Core::CCharString suffix;
    // The first format of the scope, as the paste takes it.
    for (formats->GoToFirst(); !formats->IsEnd(); formats->GoToNext())
    {
        if (!Serialization::CObjectClipboard::ParseFormatName(formats->GetValue(), scope, suffix) ||
            !(scope == kParamsMapScope))
            continue;
        const std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(formats->GetValue()));
        return data != nullptr && data->GetSize() <= kMaxParamsMapBytes;
    }
    return false;
}

// The list's count is checked before any entry is read.
class CParamsMapReader final : public Serialization::IDeSerialize
{
public:
    explicit CParamsMapReader(std::vector<int>& indices) : m_indices(indices) {}
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        std::int32_t count = 0;
        if (!stream.ReadInt(Serialization::Detail::CountKey(kParamsMapItem).c_str(), count) || count < 0 ||
            count > kMaxMappedParams)
            return false;
        Serialization::TStdContainerDeSerializer<int, std::vector<int>> reader(m_indices, kParamsMapItem);
        return reader.DeSerializeFrom(stream);
    }

private:
    std::vector<int>& m_indices;
};

} // namespace

bool HoldsReference()
{
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    return clipboard.CanPaste(kReferenceDataType, kReferenceScope);
}

bool HoldsParamsMap()
{
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    return clipboard.CanPaste(nullptr, kParamsMapScope);
}

bool WriteCustomName(System::IClipboard& clipboard, const char* name)
{
    if (name == nullptr)
        return false;
    const std::size_t length = std::strlen(name) + 1;
    if (length > static_cast<std::size_t>(INT_MAX))
        return false;
    return clipboard.SetData(name, static_cast<int>(length), NameFormat().GetString());
}

bool ReadCustomName(const System::IClipboard& clipboard, Core::CCharString& name)
{
    name = Core::CCharString();
    const std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(NameFormat().GetString()));
    if (data == nullptr)
        return false;
    const auto* bytes = static_cast<const char*>(data->GetData());
    const int size = data->GetSize();
    if (bytes == nullptr || size <= 0)
        return false;
    // The data need not end with a NUL, nor hold only the name: the byte count bounds it, the first
    // NUL ends it.
    std::size_t length = static_cast<std::size_t>(size);
    if (const void* nul = std::memchr(bytes, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
    if (length > static_cast<std::size_t>(kMaxNameBytes))
        length = WholeCharacters(bytes, static_cast<std::size_t>(kMaxNameBytes));
    const std::string text(bytes, length);
    name = Serialization::StorableText(text.c_str());
    return true;
}

bool ReadParamsMap(std::vector<int>& indices)
{
    indices.clear();
    System::IClipboard& system = System::GetSystemClipboard();
    if (!ParamsMapFits(system))
        return false;
    Serialization::CObjectClipboard clipboard(system);
    CParamsMapReader reader(indices);
    if (!clipboard.Paste(reader, nullptr, kParamsMapScope))
    {
        indices.clear();
        return false;
    }
    return true;
}

} // namespace SlotClipboard

void CLoadAudioPluginAction::Copy()
{
    IAudioPluginPropertyValue* reference = CurrentPluginValue();
    if (reference == nullptr)
        return;
    System::IClipboard& system = System::GetSystemClipboard();
    Serialization::CObjectClipboard clipboard(system);
    clipboard.Clear();
    clipboard.CopyTyped(*reference, SlotClipboard::kReferenceDataType, SlotClipboard::kReferenceScope);
    if (m_customName != nullptr && m_customName->GetValue() != nullptr)
        SlotClipboard::WriteCustomName(system, m_customName->GetValue());

    const CParamsMappingTable* table = CurrentMappingTable();
    if (table == nullptr || m_slotIndex == -1)
        return;
    // In control order; the controls themselves are not carried (a paste takes the first free ones).
    std::vector<int> indices;
    for (int j = 0; j < table->entries.GetCount(); ++j)
    {
        const CParamsMappingTable::PluginParamIndex& entry = table->entries[j];
        if (entry.pluginPropIndex == m_slotIndex && !entry.IsEmpty())
            indices.push_back(entry.paramIndex);
    }
    if (indices.empty())
        return;
    const Serialization::TStdContainerSerializer<std::vector<int>> writer(indices,
                                                                          SlotClipboard::kParamsMapItem);
    clipboard.Copy(writer, nullptr, SlotClipboard::kParamsMapScope);
}

bool CLoadAudioPluginAction::PasteReference()
{
    IProperty* property = WritablePluginProperty();
    if (property == nullptr)
        return false;
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    // Only a class registered for hosted plug-in values can be made here, whatever the data names.
    const std::unique_ptr<IAudioPluginPropertyValue> reference(static_cast<IAudioPluginPropertyValue*>(
        clipboard.PasteNew(SlotClipboard::kReferenceDataType, SlotClipboard::kReferenceScope)));
    if (reference == nullptr)
        return false;
    ConnectNewValue(*reference);
    // Reading opens the plug-in through the format's own path checks: a path that is no plug-in
    // bundle of the format leaves the reference missing rather than loading it.
    if (!clipboard.Paste(*reference, SlotClipboard::kReferenceDataType, SlotClipboard::kReferenceScope))
        return false;

    Core::CCharString name;
    if (m_customName != nullptr)
        SlotClipboard::ReadCustomName(System::GetSystemClipboard(), name);
    // The property keeps its own copy.
    ReplacePluginValue(*reference, name.GetString(), false);
    if (!m_editorWindow || !m_editorWindow->IsCreated())
        ShowEditorOrReportMissing(true, true);
    return true;
}

void CLoadAudioPluginAction::Paste()
{
    PasteReference();
}

void CLoadAudioPluginAction::PasteWithMap()
{
    // The map names parameters of the pasted plug-in: after a failed paste they would be mapped on
    // whatever the slot still holds.
    if (!PasteReference() || m_mappingProperty == nullptr)
        return;
    std::vector<int> indices;
    if (!SlotClipboard::ReadParamsMap(indices))
        return;

    m_mappingProperty->StartCapture();
    CParamsMappingTable copy;
    if (const CParamsMappingTable* table = CurrentMappingTable())
        copy = *table;
    bool mapped = false;
    bool failed = false;
    for (int index : indices)
    {
        // No parameter has a negative index (and -1 would clear the slot's mappings).
        if (index < 0)
            continue;
        // The paste emptied the slot's mappings: a parameter listed twice was driven by two controls
        // and gets two again, where a toggle would take back the first.
        if (!MapToFreeControl(copy, index))
        {
            failed = true;
            break;
        }
        mapped = true;
    }
    if (mapped)
        m_mappingProperty->SetValue(copy);
    if (m_mappingProperty != nullptr)
        m_mappingProperty->StopCapture();
    if (mapped)
        SyncMappedControls();
    else
        m_controlsToSync.clear();

    if (failed && m_hostWidget != nullptr)
        GUI::ShowErrorMessage(m_hostWidget->GetOwnerHandle(),
                              "Could not map all parameters: all controls are already assigned.",
                              "Incomplete Parameter Mapping");
}

void CLoadAudioPluginAction::Unload()
{
    if (WritablePluginProperty() == nullptr)
        return;
    ReplacePluginValue(DataModel::Objects::CEmptyDynamicPropertyValue(), "", true);
}

void CLoadAudioPluginAction::Cut()
{
    Copy();
    Unload();
}

} // namespace Velto::Audio::PluginHost
