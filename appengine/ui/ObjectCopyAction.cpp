/*
 * Copies a model object's value to the system clipboard and pastes it back, with small serializer
 * adapters linking the model's value functions to the object clipboard. Copy, paste and the paste
 * availability check build the same data type and scope, so an entry is matched by object type and
 * applicative type. Connect resolves the model objects and Disconnect drops them. The paste action
 * also runs a timer between the two that refreshes its enabled parameter.
 */
#include "appengine/ui/ObjectCopyAction.h"

#include "core/Clipboard.h"
#include "core/TimerProvider.h"
#include "datamodel/ModelObjectValue.h"
#include "datamodel/ModelState.h"
#include "gui/NativeHandles.h"
#include "serialization/ObjectClipboard.h"

namespace Velto::AppEngine
{

namespace
{

// Prefix of each data type built here. Entries copied under another prefix no longer match, so
// changing it cuts off what is already on the clipboard.
constexpr const char* kDataTypeTag = "{A94BDC9F-2AAA-4E3B-B357-9653AF2678CC}";
// Written by the serializer and looked up by the deserializer, so both must use the same key.
constexpr const char* kCopiedObjectKey = "content";

// An empty applicative type becomes a null scope. Otherwise the pointer borrows the string's
// buffer and is valid only while that string is unchanged.
const char* ScopeOf(const std::string& applicativeType)
{
    return applicativeType.empty() ? nullptr : applicativeType.c_str();
}

class CModelObjectSerializer : public Serialization::ISerialize
{
public:
    explicit CModelObjectSerializer(const Runtime::IDynamicObject* object) : m_object(object) {}
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        return DataModel::SerializeModelObjectValue(stream, kCopiedObjectKey, m_object);
    }

private:
    const Runtime::IDynamicObject* m_object;
};

class CModelObjectDeserializer : public Serialization::IDeSerialize
{
public:
    explicit CModelObjectDeserializer(Runtime::IDynamicObject* object) : m_object(object) {}
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        return DataModel::DeserializeModelObjectValue(stream, kCopiedObjectKey, m_object);
    }

private:
    Runtime::IDynamicObject* m_object;
};

} // namespace

// With a type id of "X" the result is the tag followed directly by "X"; a null object or a null id
// gives the tag alone.
std::string MakeObjectClipboardDataType(const Runtime::IDynamicObject* object)
{
    std::string type = kDataTypeTag;
    if (object != nullptr)
        if (const char* id = DataModel::GetModelObjectTypeID(object))
            type += id;
    return type;
}

// ---------------------------------------------------------------------------------------------
// Copy

CObjectCopyAction::CObjectCopyAction(std::string objectId, std::string applicativeType)
    : m_objectId(std::move(objectId)), m_applicativeType(std::move(applicativeType))
{
}

bool CObjectCopyAction::Connect(IAppModelConnect& model)
{
    m_object = FindAppModelObject(m_objectId.c_str(), model, GetMessageLog());
    return m_object != nullptr;
}

void CObjectCopyAction::Disconnect()
{
    m_object = nullptr;
}

bool CObjectCopyAction::Copy()
{
    // Returning here, before the clear, leaves the clipboard's present contents in place.
    if (m_object == nullptr)
        return false;
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    CModelObjectSerializer serializer(m_object);
    const std::string dataType = MakeObjectClipboardDataType(m_object);
    // The steps short-circuit: if clearing fails, nothing is written. If the write fails after the
    // clear, the earlier contents are already gone.
    const bool ok =
        clipboard.Clear() && clipboard.Copy(serializer, dataType.c_str(), ScopeOf(m_applicativeType));
    if (!ok)
        GUI::ShowErrorMessage(nullptr, "Could not copy data to clipboard.", "Copy Error");
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Paste

CObjectPasteAction::CObjectPasteAction(std::string objectId, std::string applicativeType,
                                       const std::string& actionId)
    : m_objectId(std::move(objectId)), m_applicativeType(std::move(applicativeType)),
      m_enabledParamId(actionId.empty() ? std::string() : actionId + ".enabled")
{
}

CObjectPasteAction::~CObjectPasteAction()
{
    StopPolling();
}

void CObjectPasteAction::StopPolling()
{
    // Connect adds the timer only when both pointers are set, so the same test tells whether there
    // is one to remove.
    if (m_enabled != nullptr && m_timers != nullptr)
        m_timers->RemoveTimer(&m_updateCommand, false);
}

bool CObjectPasteAction::Connect(IAppModelConnect& model)
{
    // Must come before the fields are overwritten, because it needs the old timer provider to
    // remove the old timer. A repeated Connect therefore does not leave two timers running.
    StopPolling();
    Core::IMessageLog* log = GetMessageLog();
    m_object = FindAppModelObject(m_objectId.c_str(), model, log);
    m_alive = FindAppModelObject<DataModel::ICaptureParam>("alive", model, log, "object");
    m_timers = model.GetTimerProvider();
    m_enabled = nullptr;
    // The enabled parameter is optional: if it is missing, there is no polling and Connect can
    // still succeed. An action id of "paste1" looks for "paste1.enabled".
    if (!m_enabledParamId.empty())
        if (Runtime::IDynamicObject* found = model.FindObject(m_enabledParamId.c_str()))
            m_enabled = static_cast<DataModel::ICaptureParam*>(
                found->GetInterface(Runtime::TTypeInfo<DataModel::ICaptureParam>::TypeId));
    if (m_enabled != nullptr)
    {
        if (m_timers != nullptr)
            m_timers->AddTimer(kPollMilliseconds, &m_updateCommand);
        // Looks at once instead of waiting 500 ms for the first tick.
        UpdateEnabled();
    }
    return m_object != nullptr && m_alive != nullptr;
}

void CObjectPasteAction::Disconnect()
{
    // Needs the enabled parameter and the timer provider, so it runs before they are cleared.
    StopPolling();
    m_object = nullptr;
    m_alive = nullptr;
    m_enabled = nullptr;
    m_timers = nullptr;
}

void CObjectPasteAction::UpdateEnabled()
{
    if (m_enabled == nullptr)
        return;
    const int changeCount = System::GetSystemClipboard().GetChangeCount();
    // Skips the type check on ticks where nothing changed: with 7 remembered, a count of 7 returns
    // here and 8 goes on. The remembered count starts at -1.
    if (changeCount == m_lastChangeCount)
        return;
    m_lastChangeCount = changeCount;
    // The value is set inside a capture. If one was already open, it belongs to someone else and
    // is left open at the end.
    const bool wasCapturing = m_enabled->IsCapturing();
    m_enabled->StartCapture();
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    const std::string dataType = MakeObjectClipboardDataType(m_object);
    m_enabled->SetValue(clipboard.CanPaste(dataType.c_str(), ScopeOf(m_applicativeType)) ? 1.0 : 0.0);
    if (!wasCapturing)
        m_enabled->StopCapture();
}

bool CObjectPasteAction::Paste()
{
    if (m_object == nullptr)
        return false;
    // Only a non-zero "alive" is lowered, and only then is it raised again, so a model that was
    // already at 0 stays there after the paste.
    const bool lowered = m_alive != nullptr && m_alive->GetValue() != 0.0;
    if (lowered)
        m_alive->SetValue(0.0);
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    CModelObjectDeserializer deserializer(m_object);
    const std::string dataType = MakeObjectClipboardDataType(m_object);
    const bool ok = clipboard.Paste(deserializer, dataType.c_str(), ScopeOf(m_applicativeType));
    // Runs whether or not the paste worked, and ahead of the error box, so a failure does not
    // leave the model at 0.
    if (lowered)
        m_alive->SetValue(1.0);
    if (!ok)
        GUI::ShowErrorMessage(nullptr, "Could not paste data from clipboard.", "Paste Error");
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Factories

ICustomAction*
CObjectCopyActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    return new CObjectCopyAction(AttributeText(attributes, "object_id"),
                                 AttributeText(attributes, "applicative_type"));
}

ICustomAction*
CObjectPasteActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    // The action's own "id" is what the enabled parameter's name is built from; the object to
    // paste into comes from "object_id".
    return new CObjectPasteAction(AttributeText(attributes, "object_id"),
                                  AttributeText(attributes, "applicative_type"),
                                  AttributeText(attributes, "id"));
}

} // namespace Velto::AppEngine
