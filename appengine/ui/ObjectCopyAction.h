#pragma once

// The "CopyObject" and "PasteObject" custom actions: copy the value of a model object to the
// system clipboard, tagged with the object's kind (and the applicative type as the entry's scope),
// and paste it back into an object of the same kind. The paste action keeps its "<id>.enabled"
// parameter equal to whether the clipboard holds something it can paste, polling the clipboard's
// change count every 500 ms while it is connected.
//
// Threads: GUI thread; the poll runs on the skin model's timer provider.

#include "appengine/ui/BaseCustomAction.h"
#include "core/Command.h"

namespace Velto::System
{
class IClipboard;
class ITimerProvider;
} // namespace Velto::System

namespace Velto::AppEngine
{

// The clipboard data type of a model object: a fixed tag followed by the object's type id.
std::string MakeObjectClipboardDataType(const Runtime::IDynamicObject* object);

class CObjectCopyAction : public CBaseCustomAction
{
public:
    CObjectCopyAction(std::string objectId, std::string applicativeType);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override { Copy(); }
    // True when the clipboard took the value; shows the error box otherwise.
    bool Copy();

private:
    std::string m_objectId;
    std::string m_applicativeType;
    Runtime::IDynamicObject* m_object = nullptr;
};

class CObjectPasteAction : public CBaseCustomAction
{
public:
    static constexpr int kPollMilliseconds = 500;

    // An empty action id gives no enabled parameter and no polling.
    CObjectPasteAction(std::string objectId, std::string applicativeType, const std::string& actionId);
    // Stops polling.
    ~CObjectPasteAction() override;

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override { Paste(); }
    // True when the value was read from the clipboard; shows the error box otherwise.
    bool Paste();
    // Refreshes the enabled parameter when the clipboard changed since the last look.
    void UpdateEnabled();

private:
    void StopPolling();

    std::string m_objectId;
    std::string m_applicativeType;
    std::string m_enabledParamId;
    Runtime::IDynamicObject* m_object = nullptr;
    DataModel::ICaptureParam* m_alive = nullptr;
    DataModel::ICaptureParam* m_enabled = nullptr;
    System::ITimerProvider* m_timers = nullptr;
    int m_lastChangeCount = -1;
    Core::TCommand<CObjectPasteAction> m_updateCommand{this, &CObjectPasteAction::UpdateEnabled};
};

class CObjectCopyActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CObjectPasteActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velto::AppEngine
