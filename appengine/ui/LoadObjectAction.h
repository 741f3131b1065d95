#pragma once

// The "LoadObject" and "SaveObject" custom actions store the value of one model object in an XML
// file (root element "Export", values "applicative_type", "data_type" and "content") and read it
// back; "DisplayObjectLoadDialog" and "DisplayObjectSaveDialog" ask the user for the file first.
// Loading refuses a file made for another kind of object or another applicative type, and holds
// the model's "alive" parameter at 0 while the value is read.
//
// Relative paths resolve against the action's root folders for loading and saving alike; a path
// that stays relative is refused rather than read from or written to the process's current folder.
// Every failure is shown to the user.
//
// Threads: GUI thread only; the dialogs run modally.

#include "appengine/ui/BaseCustomAction.h"

namespace Velto::AppEngine
{

// Configuration and bindings shared by the load and save actions.
class CObjectFileAction : public CBaseCustomAction
{
public:
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;

    std::string applicativeType;
    std::string filePath;
    std::string rootIndexParamId;
    CRootPaths roots;
    std::string objectId;
    std::string filePathStringId;

protected:
    // The file path to use: the string's value when bound, resolved against the root folders;
    // empty when it stays relative.
    std::string ResolvePath(bool mustExist) const;

    Runtime::IDynamicObject* m_object = nullptr;
    DataModel::IConstCaptureString* m_filePathString = nullptr;
    DataModel::IConstCaptureParam* m_rootIndexParam = nullptr;
};

class CLoadObjectAction : public CObjectFileAction
{
public:
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override { Load(); }
    // True when the object was read from the file; shows the error box otherwise.
    bool Load();

private:
    DataModel::ICaptureParam* m_alive = nullptr;
};

class CSaveObjectAction : public CObjectFileAction
{
public:
    void Execute() override { Save(); }
    // True when the file was written; shows the error box otherwise.
    bool Save();
};

// The dialog actions: the embedded action is configured with the object and applicative type only
// and gets the chosen path.
template <class TObjectAction> class TObjectDialogAction : public CBaseCustomAction
{
public:
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;

    bool browseBundles = true;
    std::string title;
    std::string defaultFolder;
    std::string resultParamId;
    std::string fileTypes = "*";
    TObjectAction embedded;

protected:
    DataModel::ICaptureParam* m_resultParam = nullptr;
};

class CLaunchObjectLoadDialogAction : public TObjectDialogAction<CLoadObjectAction>
{
public:
    void Execute() override;
};

class CLaunchObjectSaveDialogAction : public TObjectDialogAction<CSaveObjectAction>
{
public:
    bool Connect(IAppModelConnect& model) override;
    void Execute() override;

private:
    std::string m_defaultExtension;
};

class CLoadObjectActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CSaveObjectActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CLaunchObjectLoadDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CLaunchObjectSaveDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velto::AppEngine
