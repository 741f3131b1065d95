/*
 * Saves and restores a nested skin as one persistent value made of a source type, a source text
 * and the nested model's state. The data class holds these three and moves them to and from
 * streams. The wrapper ties such a value to a live sub-skin: change events mark it stale, GetValue
 * refreshes it on demand, and SetValue pushes a stored one back through SetSource. Once
 * disconnected, the wrapper keeps answering with the last value it held.
 */
#include "appengine/ui/SubSkinPersistentData.h"

#include "appengine/model/SkinModel.h"
#include "appengine/ui/SubSkinLightWidget.h"
#include "core/ObjectsFactory.h"

#include <cstring>
#include <memory>

// Saved states name the class by its id; reading them makes the value through this factory.
VELTO_REGISTER_FACTORY(Velto::AppEngine::CSubSkinPersistentData, Velto::DataModel::Objects::IDynamicPropertyValue)

namespace Velto::AppEngine
{

namespace
{

bool IsOwnId(const char* id)
{
    return id != nullptr && std::strcmp(id, Runtime::TTypeInfo<CSubSkinPersistentData>::TypeId) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CSubSkinPersistentData

const void* CSubSkinPersistentData::GetInterface(const char* id) const
{
    return IsOwnId(id) ? this : nullptr;
}

void* CSubSkinPersistentData::GetInterface(const char* id)
{
    return IsOwnId(id) ? this : nullptr;
}

const char* CSubSkinPersistentData::GetTypeId() const
{
    return Runtime::TTypeInfo<CSubSkinPersistentData>::TypeId;
}

bool CSubSkinPersistentData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool result = false;
    // Any type other than 0 or 1 writes no srcType and makes the result false, though src and
    // state are still written.
    if (m_sourceType == 0 || m_sourceType == 1)
        result = stream.WriteString("srcType", m_sourceType == 0 ? "file" : "string");
    const bool source = stream.WriteString("src", m_source.c_str());
    const bool state = stream.WriteObject("state", m_state);
    return result && source && state;
}

bool CSubSkinPersistentData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    char* text = nullptr;
    if (stream.ReadString("srcType", text) && text != nullptr)
    {
        // An unknown word leaves m_sourceType as it was, and so does a missing srcType; neither
        // fails the read.
        if (std::strcmp(text, "file") == 0)
            m_sourceType = 0;
        else if (std::strcmp(text, "string") == 0)
            m_sourceType = 1;
    }
    delete[] text;
    text = nullptr;
    const bool source = stream.ReadString("src", text);
    if (source)
        m_source = text != nullptr ? text : "";
    delete[] text;
    const bool state = stream.ReadObject("state", m_state);
    // An incremental stream may omit fields: without src, m_source keeps its earlier text and the
    // read still succeeds.
    return (source && state) || stream.IsIncremental();
}

// ---------------------------------------------------------------------------------------------
// CSubSkinPersistentWrapper

CSubSkinPersistentWrapper::CSubSkinPersistentWrapper(CGUISubSkinLightWidget& subSkin) : m_subSkin(&subSkin)
{
    subSkin.GetSourceFileChangedEvent().AddListener(m_fileRelay);
    subSkin.GetSourceTextChangedEvent().AddListener(m_textRelay);
    subSkin.GetPersistentChangeEvent().AddListener(m_modelMarker);
}

CSubSkinPersistentWrapper::~CSubSkinPersistentWrapper()
{
    Disconnect();
}

void CSubSkinPersistentWrapper::Disconnect()
{
    if (m_subSkin == nullptr)
        return;
    m_subSkin->GetSourceFileChangedEvent().DetachListener(&m_fileRelay);
    m_subSkin->GetSourceTextChangedEvent().DetachListener(&m_textRelay);
    m_subSkin->GetPersistentChangeEvent().DetachListener(&m_modelMarker);
    // Null makes a second call return early, so the destructor may follow an explicit Disconnect.
    m_subSkin = nullptr;
}

void CSubSkinPersistentWrapper::OnModelChanged()
{
    if (m_restoring)
        return;
    // Set before notifying, so a listener that calls GetValue at once gets the new state.
    m_modified = true;
    m_valueChanged.Notify();
}

const DataModel::Objects::IDynamicPropertyValue& CSubSkinPersistentWrapper::GetValue() const
{
    if (m_subSkin == nullptr)
        return m_value;
    // The state is saved only when read after a change: ten model changes between two reads cost
    // one SaveState.
    if (m_modified)
    {
        m_subSkin->SaveState(m_value.GetState());
        m_modified = false;
    }
    m_value.SetSource(m_subSkin->GetSource());
    m_value.SetSourceType(m_subSkin->GetSourceType());
    return m_value;
}

void CSubSkinPersistentWrapper::SetValue(const DataModel::Objects::IDynamicPropertyValue& value)
{
    if (m_subSkin == nullptr)
        return;
    m_restoring = true;
    // A value of another class yields null here and resets the sub-skin to its skin-declared file
    // with an empty state.
    if (const auto* data = static_cast<const CSubSkinPersistentData*>(
            value.GetInterface(Runtime::TTypeInfo<CSubSkinPersistentData>::TypeId)))
    {
        m_value = *data;
    }
    else
    {
        m_value.SetSourceType(0);
        m_value.SetSource(m_subSkin->GetFallbackSource());
        m_value.GetState().Clear();
    }
    // The sub-skin may reload later (it is loaded now): the state goes with the reload.
    const CSubSkinPersistentData restored = m_value;
    // Passes the local copy because GetValue writes into m_value, and a call to it during
    // SetSource would alter the arguments in use. Model changes raised meanwhile are ignored
    // through m_restoring.
    m_subSkin->SetSource(restored.GetSource().c_str(), restored.GetSourceType(), &restored.GetState());
    m_restoring = false;
}

void CSubSkinPersistentWrapper::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureBegin.Notify();
}

void CSubSkinPersistentWrapper::StopCapture()
{
    if (!m_capturing)
        return;
    // Cleared before notifying, so a nested StopCapture does not signal the end twice.
    m_capturing = false;
    m_captureEnd.Notify();
}

} // namespace Velto::AppEngine
