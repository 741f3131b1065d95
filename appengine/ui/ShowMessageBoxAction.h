#pragma once

// The "DisplayMessageBox" custom action: a modal message box with up to four buttons. The pressed
// button's index (or, when the box closes by itself, the close button's index) goes to a result
// parameter, and the skin action bound to that button runs.
//
// Threads: GUI thread only; Execute returns when the box is closed.

#include "appengine/ui/BaseCustomAction.h"

namespace Velto::AppEngine
{

class CShowMessageBoxAction : public CBaseCustomAction
{
public:
    static constexpr int kMaxButtons = 4;
    // Style codes of the message box service.
    enum EStyle : int
    {
        kStyleNone = 0,
        kStyleInfo = 1,
        kStyleError = 2,
        kStyleWarning = 3
    };

    CShowMessageBoxAction(std::string title, std::string message);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    // The answer acted on: a button index, or -1.
    int Run();

    std::string labels[kMaxButtons];
    std::string actionIds[kMaxButtons];
    int buttonCount = 0;
    int closeButton = -1;
    int style = kStyleNone;
    int timeoutSeconds = -1;
    std::string resultParamId;

private:
    std::string m_title;
    std::string m_message;
    DataModel::IConstAction* m_actions[kMaxButtons] = {};
    DataModel::ICaptureParam* m_resultParam = nullptr;
};

class CShowMessageBoxActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velto::AppEngine
