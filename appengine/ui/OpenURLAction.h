#pragma once

// The "OpenUrl" and "OpenDirectory" custom actions: open a web address, a file or a folder with
// the desktop's opener. Texts come from the element's attributes or, when bound, from string
// objects of the model (read at each run and kept). Relative paths are resolved against the
// action's root folders.
//
// A skin is a document from anywhere, so what reaches the opener is checked first: only http,
// https, mailto and file addresses and existing files and folders are opened, always by xdg-open
// with the item as one argument (no shell). A named application is not started: the item opens
// with its default handler. A refused item or a failed opener is shown to the user.
//
// Threads: GUI thread only; Execute waits for the opener to hand the item over.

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

// Hands the item to the desktop's opener when it is an accepted address or an existing file or
// folder; shows why not otherwise. True when the opener took it.
bool OpenOnDesktop(const std::string& item);

} // namespace Velto::AppEngine
