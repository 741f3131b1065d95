#pragma once

// The "DisplayFileOpenDialog", "DisplayFileSaveDialog" and "DisplayFolderSelectDialog" custom
// actions: ask the user for a file or a folder with the native dialogs and store the answer in the
// skin model. The chosen path goes to a string object, relative to the first root folder it lies
// in (absolute otherwise); the root folder's index, the bare file name and a success flag can go
// to further objects. No file is read or written here.
//
// Threads: GUI thread only; Execute runs the dialog modally.

#include "appengine/ui/BaseCustomAction.h"

namespace Velto::GUI::Dialogs
{
class CFileDialog;
}

namespace Velto::AppEngine
{

class CLaunchFileDialogAction : public CBaseCustomAction
{
public:
    CLaunchFileDialogAction(std::string filePathStringId, std::string fileTypes);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;

    bool browseBundles = true;
    std::string title;
    CRootPaths roots;
    std::string defaultFolder;
    std::string fileNameStringId;
    std::string resultParamId;
    std::string rootIndexParamId;
    // Where the folder the dialog opens in may be made, and the record of the files the user
    // picked.
    CActionFilePlaces places;

protected:
    // The steps shared by both dialogs: propose, run, store. True when the user confirmed.
    bool RunDialog(GUI::Dialogs::CFileDialog& dialog);

    std::string m_filePathStringId;
    std::string m_fileTypes;
    bool m_openMode = false;

private:
    DataModel::ICaptureString* m_filePathString = nullptr;
    DataModel::ICaptureString* m_fileNameString = nullptr;
    DataModel::ICaptureParam* m_resultParam = nullptr;
    DataModel::ICaptureParam* m_rootIndexParam = nullptr;
};

class CLaunchFileOpenDialogAction : public CLaunchFileDialogAction
{
public:
    using CLaunchFileDialogAction::CLaunchFileDialogAction;
    void Execute() override;
};

class CLaunchFileSaveDialogAction : public CLaunchFileDialogAction
{
public:
    using CLaunchFileDialogAction::CLaunchFileDialogAction;
    bool Connect(IAppModelConnect& model) override;
    void Execute() override;
    const std::string& GetDefaultExtension() const { return m_defaultExtension; }

private:
    std::string m_defaultExtension;
};

class CLaunchFolderSelectDialogAction : public CBaseCustomAction
{
public:
    CLaunchFolderSelectDialogAction(std::string filePathStringId, CRootPaths roots);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

private:
    std::string m_filePathStringId;
    CRootPaths m_roots;
    DataModel::ICaptureString* m_filePathString = nullptr;
};

class CLaunchFileDialogActionFactory : public CBaseCustomActionFactory
{
public:
    // Actions take their places from the skin the model factory reads when they are made.
    explicit CLaunchFileDialogActionFactory(const CSkinModelFactory& modelFactory)
        : m_modelFactory(modelFactory)
    {
    }
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
    virtual CLaunchFileDialogAction* CreateAction(const Containers::IConstNamedAttributes& attributes,
                                                  const std::string& filePathStringId,
                                                  const std::string& fileTypes) = 0;

private:
    const CSkinModelFactory& m_modelFactory;
};

class CLaunchFileOpenDialogActionFactory : public CLaunchFileDialogActionFactory
{
public:
    using CLaunchFileDialogActionFactory::CLaunchFileDialogActionFactory;
    CLaunchFileDialogAction* CreateAction(const Containers::IConstNamedAttributes& attributes,
                                          const std::string& filePathStringId,
                                          const std::string& fileTypes) override;
};

class CLaunchFileSaveDialogActionFactory : public CLaunchFileDialogActionFactory
{
public:
    using CLaunchFileDialogActionFactory::CLaunchFileDialogActionFactory;
    CLaunchFileDialogAction* CreateAction(const Containers::IConstNamedAttributes& attributes,
                                          const std::string& filePathStringId,
                                          const std::string& fileTypes) override;
};

class CLaunchFolderSelectDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velto::AppEngine
