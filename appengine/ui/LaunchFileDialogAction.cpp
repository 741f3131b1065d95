/*
 * Runs the native open, save and folder dialogs for a skin and writes the answer into model
 * objects. A factory turns the attributes into an action's settings, Connect looks up the model
 * objects by their ids, and Execute shows the dialog, so the three come in that order. Both file
 * dialogs share RunDialog, which proposes a file or folder from the path string, the roots and the
 * default folder, then stores the result. The folder action has a shorter path of its own, with no
 * success flag or root index to store.
 */
#include "appengine/ui/LaunchFileDialogAction.h"

#include "core/File.h"
#include "core/Path.h"
#include "gui/mac/FileDialog.h"

#include <memory>

namespace Velto::AppEngine
{

using GUI::Dialogs::CFileDialog;

namespace
{

// The slash stays in the result: "/a/b.wav" gives "/a/", and a name without a slash gives an empty
// string.
std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameWithoutExtension(const std::string& path)
{
    System::CPath chosen(path.c_str());
    std::unique_ptr<char[]> name(chosen.GetFileNameWithoutExtension());
    return name ? name.get() : "";
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Without this case an empty folder would turn "x.wav" into the absolute "/x.wav".
    if (folder.empty())
        return name;
    return NormalizeActionPath(folder + "/" + name);
}

// Hands out the chosen path as a string and frees the dialog's copy.
bool ShowDialog(CFileDialog& dialog, std::string& chosen)
{
    char* path = nullptr;
    const bool confirmed = dialog.Show(nullptr, path);
    chosen = path != nullptr ? path : "";
    delete[] path;
    // A confirmed dialog that gave no path counts as a cancel, so after true the caller has a
    // non-empty path.
    return confirmed && !chosen.empty();
}

} // namespace

CLaunchFileDialogAction::CLaunchFileDialogAction(std::string filePathStringId, std::string fileTypes)
    : m_filePathStringId(std::move(filePathStringId)), m_fileTypes(std::move(fileTypes))
{
}

bool CLaunchFileDialogAction::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    // The &= form does not stop at a failure, so each lookup still runs after an earlier one
    // failed.
    bool result = LookUpIfSet(m_filePathString, m_filePathStringId, model, log, "writable string");
    result &= LookUpIfSet(m_fileNameString, fileNameStringId, model, log, "writable string");
    result &= LookUpIfSet(m_resultParam, resultParamId, model, log, "writable parameter");
    result &= LookUpIfSet(m_rootIndexParam, rootIndexParamId, model, log, "writable parameter");
    return result;
}

void CLaunchFileDialogAction::Disconnect()
{
    // Only the borrowed pointers go; the ids stay, so the action can be connected again. RunDialog
    // tests each pointer for null before use.
    m_filePathString = nullptr;
    m_fileNameString = nullptr;
    m_resultParam = nullptr;
    m_rootIndexParam = nullptr;
}

bool CLaunchFileDialogAction::RunDialog(CFileDialog& dialog)
{
    dialog.SetOpenBundles(browseBundles);
    const int rootCount = static_cast<int>(roots.size());
    int preferred = ReadRootIndex(m_rootIndexParam);
    // An index past the last root counts as no preference: with two roots, 2 becomes -1 and the
    // roots are tried in their order.
    if (preferred >= rootCount)
        preferred = -1;
    const std::string proposedName = m_fileNameString != nullptr && m_fileNameString->GetValue() != nullptr
                                         ? m_fileNameString->GetValue()
                                         : "";

    if (m_filePathString != nullptr)
    {
        std::string path =
            NormalizeActionPath(m_filePathString->GetValue() != nullptr ? m_filePathString->GetValue() : "");
        // Set when the folder of the path exists. The file itself may be missing, which is normal
        // for a save.
        bool found = false;
        if (path.empty())
        {
        }
        else if (path[0] != '/')
        {
            auto candidateOf = [&](int index)
            { return JoinPath(roots[static_cast<std::size_t>(index)], path); };
            // With roots "/A" and "/B", index 1 and the path "sub/x.wav", the folder "/B/sub/" is
            // tested first. If it is missing, the loop below takes the first root that has a "sub"
            // folder, and if none has, the path stays relative.
            if (preferred >= 0 && PathExists(FolderPart(candidateOf(preferred))))
            {
                path = candidateOf(preferred);
                found = true;
            }
            for (int i = 0; !found && i < rootCount; ++i)
                if (PathExists(FolderPart(candidateOf(i))))
                {
                    path = candidateOf(i);
                    found = true;
                }
        }
        else
        {
            found = PathExists(FolderPart(path));
        }
        if (found)
            dialog.SetDefaultFile(path.c_str());

        std::string folder;
        // A found path already brings its folder with it. Otherwise the default folder comes
        // first, then the preferred root, then the first root; with none of these the dialog gets
        // no directory.
        if (!found)
        {
            folder = defaultFolder;
            if (folder.empty() && rootCount > 0)
                folder = roots[static_cast<std::size_t>(preferred >= 0 ? preferred : 0)];
        }
        if (!folder.empty())
        {
            // A folder that cannot be made, or that a skin may not make, is still proposed: the
            // dialog falls back on its own.
            MakeFolderIfAllowed(folder, places);
            dialog.SetDefaultDirectory(folder.c_str());
        }
        // Only a save dialog proposes a name when the folder of the path was not found:
        // "sub/x.wav" with the folder "/D" gives "/D/x.wav". An empty path has no last component,
        // so the proposed name stands in.
        if (!m_openMode && !found && (!path.empty() || !proposedName.empty()))
        {
            const std::string name = !LastComponent(path).empty() ? LastComponent(path) : proposedName;
            dialog.SetDefaultFile(JoinPath(folder, name).c_str());
        }
    }

    dialog.SetFileTypes(m_fileTypes.c_str(), m_fileTypes.c_str());
    dialog.SetTitle(title.c_str());
    std::string chosen;
    const bool confirmed = ShowDialog(dialog, chosen);
    if (confirmed)
    {
        if (m_filePathString != nullptr || m_rootIndexParam != nullptr)
        {
            // The copy may become relative to a root, while the chosen path stays as the dialog
            // gave it for the record of picks and the bare name. The index comes out of the same
            // call, so this runs even when only the index parameter is connected.
            std::string stored = chosen;
            const int index = MakeRelativeToRootPaths(roots, stored);
            if (m_rootIndexParam != nullptr)
                SetParamAsChange(*m_rootIndexParam, index);
            if (m_filePathString != nullptr)
            {
                // The skin's object actions may then use this file wherever it lies: the user
                // picked it.
                const std::string picked = NormalizeActionPath(chosen);
                // The record is keyed by the text that goes into the string, because ResolvePath
                // of the object actions looks a pick up by that text. It is made before the string
                // changes, so the new text never stands there without its record. The last
                // argument marks a pick made for saving, which later lets a save replace the file.
                if (places.chosen && !picked.empty() && picked[0] == '/')
                    places.chosen->Remember(NormalizeActionPath(stored), picked, !m_openMode);
                m_filePathString->SetValue(stored.c_str());
            }
        }
        if (m_fileNameString != nullptr)
            m_fileNameString->SetValue(NameWithoutExtension(chosen).c_str());
    }
    // Written last, so a 1 appears only after the path, index and name are in place. A cancel
    // writes 0 and leaves those others as they were.
    if (m_resultParam != nullptr)
        SetParamAsChange(*m_resultParam, confirmed ? 1.0 : 0.0);
    return confirmed;
}

void CLaunchFileOpenDialogAction::Execute()
{
    GUI::Dialogs::CFileOpenDialog dialog;
    // Must be set before RunDialog, which reads it to leave out the file name proposal and to
    // record the pick as not made for saving.
    m_openMode = true;
    RunDialog(dialog);
}

bool CLaunchFileSaveDialogAction::Connect(IAppModelConnect& model)
{
    // Execute only reads the extension, so it has to be worked out by the time the action is
    // connected.
    m_defaultExtension = DefaultExtensionOf(m_fileTypes);
    return CLaunchFileDialogAction::Connect(model);
}

void CLaunchFileSaveDialogAction::Execute()
{
    GUI::Dialogs::CFileSaveDialog dialog;
    if (!m_defaultExtension.empty())
        dialog.SetDefaultExtension(m_defaultExtension.c_str());
    RunDialog(dialog);
}

// ---------------------------------------------------------------------------------------------
// Folder

CLaunchFolderSelectDialogAction::CLaunchFolderSelectDialogAction(std::string filePathStringId,
                                                                 CRootPaths roots)
    : m_filePathStringId(std::move(filePathStringId)), m_roots(std::move(roots))
{
}

bool CLaunchFolderSelectDialogAction::Connect(IAppModelConnect& model)
{
    return LookUpIfSet(m_filePathString, m_filePathStringId, model, GetMessageLog(), "writable string");
}

void CLaunchFolderSelectDialogAction::Disconnect()
{
    m_filePathString = nullptr;
}

void CLaunchFolderSelectDialogAction::Execute()
{
    GUI::Dialogs::CFolderSelectDialog dialog;
    if (m_filePathString != nullptr)
    {
        std::string path =
            NormalizeActionPath(m_filePathString->GetValue() != nullptr ? m_filePathString->GetValue() : "");
        // The stored folder may be relative to a root, so it is resolved before the dialog sees
        // it. This action has no index parameter and passes -1, the value RunDialog uses for no
        // preferred root.
        ResolveAgainstRootPaths(m_roots, path, true, -1);
        dialog.SetDefaultFolder(path.c_str());
    }
    char* chosen = nullptr;
    const bool confirmed = dialog.Show(nullptr, chosen);
    // A cancel leaves the string unchanged; the array is freed below in either case.
    if (confirmed && chosen != nullptr && m_filePathString != nullptr)
    {
        std::string stored = chosen;
        MakeRelativeToRootPaths(m_roots, stored);
        m_filePathString->SetValue(stored.c_str());
    }
    delete[] chosen;
}

// ---------------------------------------------------------------------------------------------
// Factories

ICustomAction*
CLaunchFileDialogActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    // A missing attribute gives "*", while one that is present but empty stays empty.
    const char* types = attributes.GetValue("file_types");
    CLaunchFileDialogAction* action = CreateAction(
        attributes, AttributeText(attributes, "file_path_string_id"), types != nullptr ? types : "*");
    // The subclass decides which dialog action is made and may answer null, which is passed on.
    if (action == nullptr)
        return nullptr;
    // Only the exact text "false" turns this off.
    action->browseBundles = AttributeText(attributes, "open_bundles") != "false";
    action->fileNameStringId = AttributeText(attributes, "file_name_string_id");
    action->title = AttributeText(attributes, "title");
    action->resultParamId = AttributeText(attributes, "result_param_id");
    action->rootIndexParamId = AttributeText(attributes, "root_path_index_param_id");
    action->defaultFolder = NormalizeActionPath(AttributeText(attributes, "default_path"));
    SplitRootPaths(action->roots, NormalizeActionPath(AttributeText(attributes, "root_path")));
    action->places = GetActionFilePlaces(m_modelFactory);
    return action;
}

CLaunchFileDialogAction*
CLaunchFileOpenDialogActionFactory::CreateAction(const Containers::IConstNamedAttributes&,
                                                 const std::string& filePathStringId,
                                                 const std::string& fileTypes)
{
    return new CLaunchFileOpenDialogAction(filePathStringId, fileTypes);
}

CLaunchFileDialogAction*
CLaunchFileSaveDialogActionFactory::CreateAction(const Containers::IConstNamedAttributes&,
                                                 const std::string& filePathStringId,
                                                 const std::string& fileTypes)
{
    return new CLaunchFileSaveDialogAction(filePathStringId, fileTypes);
}

ICustomAction* CLaunchFolderSelectDialogActionFactory::CreateCustomAction(
    const Containers::IConstNamedAttributes& attributes)
{
    CRootPaths roots;
    SplitRootPaths(roots, NormalizeActionPath(AttributeText(attributes, "root_path")));
    // The action gets no file places, so a folder picked with it is not recorded as a pick of the
    // user.
    return new CLaunchFolderSelectDialogAction(AttributeText(attributes, "file_path_string_id"),
                                               std::move(roots));
}

} // namespace Velto::AppEngine
