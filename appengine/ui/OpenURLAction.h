#pragma once

// The "OpenUrl" and "OpenDirectory" custom actions: open a web address, a file or a folder with
// the desktop's opener. Texts come from the element's attributes or, when bound, from string
// objects of the model (read at each run and kept). Relative paths are resolved against the
// action's root folders.
//
// A skin is a document from anywhere, so what reaches the opener is checked first (OpenUrlGate.h):
// nothing but while the user's own click, key or menu pick is handled, and one item for each such
// gesture whatever the skin does inside it; only http, https, mailto and file addresses and
// existing files and folders, never a program or a desktop launcher; always by xdg-open with the
// item as one argument (no shell), one at a time. A named application
// is not started: the item opens with its default handler. Every refusal is logged once per
// action and reason; an item the user asked for that is refused is also shown to the user.
//
// Threads: GUI thread only; Execute does not wait for the opener.

#include "appengine/factory/OpenUrlGate.h"
#include "appengine/ui/BaseCustomAction.h"

namespace Velto::AppEngine
{

class COpenURLAction : public CBaseCustomAction
{
public:
    COpenURLAction(std::string url, std::string application, std::string urlStringId,
                   std::string applicationStringId, std::string rootIndexParamId, CRootPaths roots);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;
    // True when the opener took the item.
    bool Open();

private:
    std::string m_url;
    std::string m_application;
    std::string m_urlStringId;
    std::string m_applicationStringId;
    std::string m_rootIndexParamId;
    CRootPaths m_roots;
    DataModel::IConstCaptureString* m_urlString = nullptr;
    DataModel::IConstCaptureString* m_applicationString = nullptr;
    DataModel::IConstCaptureParam* m_rootIndexParam = nullptr;
    COpenAsker m_asker{"OpenUrl"};
};

class COpenDirectoryAction : public CBaseCustomAction
{
public:
    COpenDirectoryAction(std::string folder, std::string folderStringId, CRootPaths roots);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;
    bool Open();

private:
    std::string m_folder;
    std::string m_folderStringId;
    CRootPaths m_roots;
    DataModel::IConstCaptureString* m_folderString = nullptr;
    COpenAsker m_asker{"OpenDirectory"};
};

class COpenURLActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

class COpenDirectoryActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

// Hands the item to the desktop's opener when OpenUrlGate.h allows it; logs why not (once per
// asker and reason), and shows the user why an item the user asked for cannot be opened. True
// when the opener was started.
bool OpenOnDesktop(const std::string& item, COpenAsker& asker);
// The same for the plug-in's own pages (its manual, its web site), asked for by its menu or a
// skin's button.
bool OpenOnDesktop(const std::string& item);

} // namespace Velto::AppEngine
