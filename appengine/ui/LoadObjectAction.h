#pragma once

// The "LoadObject" and "SaveObject" custom actions store the value of one model object in an XML
// file (root element "Export", values "applicative_type", "data_type" and "content") and read it
// back; "DisplayObjectLoadDialog" and "DisplayObjectSaveDialog" ask the user for the file first.
// Loading refuses a file made for another kind of object or another applicative type, and holds
// the model's "alive" parameter at 0 while the value is read.
//
// A path the skin gives (the "file_path" attribute, or the value of the string it names) is the
// skin's, a document from anywhere: it resolves only inside the action's root folders, once
// normalised and with links followed, whether it is relative or absolute; a path leading out of
// them ("../../x.xml", an absolute path elsewhere) is refused rather than read or written, and a
// skin's save replaces only an existing object file (an "Export" document), never another file.
// The root folders are the skin's too: they count only where the skin may keep files (its own
// folder, from which a relative root starts, the skin folders, and the user's preset and data
// folders of the product); a root elsewhere ("/", "..", a link leading out) is left out and said
// in the load report. A path the user chose in a file dialog is the user's to choose, whether the
// object dialog took it or a file dialog of the skin wrote it into the string the action reads
// (CChosenFiles), and so is the folder that dialog opens in, which is made only where a skin may
// keep files. Files are read
// only when they are regular files (a FIFO is refused without waiting on it). Every failure is
// shown to the user.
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

    std::string typeName;
    std::string applicativeType;
    std::string filePath;
    std::string rootIndexParamId;
    CRootPaths roots;
    std::string objectId;
    std::string filePathStringId;
    // Where the skin's paths may lead, and the root folders it named elsewhere (reported when the
    // action connects).
    CActionFilePlaces places;
    std::vector<std::string> refusedRoots;

    // The path the user chose in a dialog: used as it is, in place of the skin's path.
    void SetChosenPath(const std::string& path) { m_chosenPath = path; }

protected:
    // The file path to use: the chosen path, else the string's value when bound or the file path,
    // resolved inside the root folders, else the file the user picked in a file dialog of the skin
    // that wrote the string's value; empty (logged) when it is none of them. pickedForSaving, when
    // given, tells whether the user picked the file to save to it.
    std::string ResolvePath(bool mustExist, bool* pickedForSaving = nullptr) const;
    bool IsChosenPath() const { return !m_chosenPath.empty(); }

    Runtime::IDynamicObject* m_object = nullptr;
    DataModel::IConstCaptureString* m_filePathString = nullptr;
    DataModel::IConstCaptureParam* m_rootIndexParam = nullptr;
    std::string m_chosenPath;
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
    // Where the default folder may be made.
    CActionFilePlaces places;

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
    // Actions take their places from the skin the model factory reads when they are made.
    explicit CLoadObjectActionFactory(const CSkinModelFactory& modelFactory) : m_modelFactory(modelFactory) {}
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;

private:
    const CSkinModelFactory& m_modelFactory;
};

class CSaveObjectActionFactory : public CBaseCustomActionFactory
{
public:
    // Actions take their places from the skin the model factory reads when they are made.
    explicit CSaveObjectActionFactory(const CSkinModelFactory& modelFactory) : m_modelFactory(modelFactory) {}
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;

private:
    const CSkinModelFactory& m_modelFactory;
};

class CLaunchObjectLoadDialogActionFactory : public CBaseCustomActionFactory
{
public:
    // Actions take their places from the skin the model factory reads when they are made.
    explicit CLaunchObjectLoadDialogActionFactory(const CSkinModelFactory& modelFactory)
        : m_modelFactory(modelFactory)
    {
    }
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;

private:
    const CSkinModelFactory& m_modelFactory;
};

class CLaunchObjectSaveDialogActionFactory : public CBaseCustomActionFactory
{
public:
    // Actions take their places from the skin the model factory reads when they are made.
    explicit CLaunchObjectSaveDialogActionFactory(const CSkinModelFactory& modelFactory)
        : m_modelFactory(modelFactory)
    {
    }
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;

private:
    const CSkinModelFactory& m_modelFactory;
};

} // namespace Velto::AppEngine
