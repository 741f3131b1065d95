/*
 * Loads the value of one model object from an XML file or saves it to one, at a path the skin
 * names or the user picks in a dialog. Connect finds the object, ResolvePath settles which file
 * may be used, and Load or Save moves the value and returns whether that worked. The dialog
 * actions embed a load or save action, hand it the picked path with SetChosenPath and call the
 * same Load or Save. Next to the content a file holds two type texts, which Load checks before it
 * touches the object.
 */
#include "appengine/ui/LoadObjectAction.h"

#include "core/File.h"
#include "datamodel/ModelObjectValue.h"
#include "datamodel/ModelState.h"
#include "gui/NativeHandles.h"
#include "gui/mac/FileDialog.h"
#include "serialization/XmlDataObject.h"

#include <memory>

namespace Velto::AppEngine
{

namespace
{

// Save writes these keys and Load reads them, so they must stay the same on both sides. A renamed
// type key would not make older files fail: Matches accepts a file that lacks the key, so the
// check would silently stop working for them.
constexpr const char* kApplicativeType = "applicative_type";
constexpr const char* kDataType = "data_type";
constexpr const char* kContent = "content";

// Whether the file's text under the key, when it holds one, equals the expected text (an empty
// expectation accepts anything).
bool Matches(const Serialization::CXmlDataObject& file, const char* key, const std::string& expected)
{
    if (expected.empty() || !file.HasValue(key))
        return true;
    // A key that is present but cannot be read as text counts as a mismatch. The array belongs to
    // this function and is freed on each outcome.
    char* text = nullptr;
    const bool read = file.ReadString(key, text);
    const bool equal = read && text != nullptr && expected == text;
    delete[] text;
    return equal;
}

template <class TObjectAction>
void ConfigureDialog(TObjectDialogAction<TObjectAction>& action,
                     const Containers::IConstNamedAttributes& attributes, const CActionFilePlaces& places)
{
    action.places = places;
    action.browseBundles = AttributeText(attributes, "open_bundles") != "false";
    action.title = AttributeText(attributes, "title");
    action.defaultFolder = NormalizeActionPath(AttributeText(attributes, "default_path"));
    action.resultParamId = AttributeText(attributes, "result_param_id");
    // Without the attribute the action keeps the file types it was made with.
    if (const char* types = attributes.GetValue("file_types"))
        action.fileTypes = types;
    // The embedded action gets no roots, file path or places. It needs none, since ResolvePath
    // returns the picked path before it looks at them.
    action.embedded.objectId = AttributeText(attributes, "object_id");
    action.embedded.applicativeType = AttributeText(attributes, "applicative_type");
}

void ConfigureFileAction(CObjectFileAction& action, const char* typeName,
                         const Containers::IConstNamedAttributes& attributes, const CActionFilePlaces& places)
{
    action.typeName = typeName;
    action.places = places;
    action.applicativeType = AttributeText(attributes, "applicative_type");
    action.filePath = NormalizeActionPath(AttributeText(attributes, "file_path"));
    action.rootIndexParamId = AttributeText(attributes, "root_path_index_param_id");
    SplitRootPaths(action.roots, NormalizeActionPath(AttributeText(attributes, "root_path")));
    // Has to follow the split, as it works on the finished list. The roots it leaves out are kept
    // in refusedRoots, so that Connect can report them.
    ConfineRootPaths(action.roots, places, action.refusedRoots);
    action.objectId = AttributeText(attributes, "object_id");
    action.filePathStringId = AttributeText(attributes, "file_path_string_id");
}

// Runs the dialog with the shared settings; the chosen path, or empty after a cancel.
std::string AskForPath(GUI::Dialogs::CFileDialog& dialog, bool browseBundles,
                       const std::string& defaultFolder, const CActionFilePlaces& places,
                       const std::string& title, const std::string& fileTypes)
{
    dialog.SetOpenBundles(browseBundles);
    if (!defaultFolder.empty())
    {
        // The folder is made before it is proposed, so that a new one can already exist when the
        // dialog opens.
        MakeFolderIfAllowed(defaultFolder, places);
        dialog.SetDefaultDirectory(defaultFolder.c_str());
    }
    dialog.SetTitle(title.c_str());
    dialog.SetFileTypes(fileTypes.c_str(), fileTypes.c_str());
    char* path = nullptr;
    const bool confirmed = dialog.Show(nullptr, path);
    // Empty stands for a cancel and for a confirmed dialog without a path alike, so callers need a
    // single test.
    std::string chosen = confirmed && path != nullptr ? path : "";
    delete[] path;
    return chosen;
}

// Whether the file under the path may be replaced by a skin's save: it does not exist yet, or it is
// an object file these actions wrote.
bool IsReplaceableBySkin(const std::string& path)
{
    if (!PathExists(path))
        return true;
    Serialization::CXmlDataObject existing("Root");
    // A file that does not load as XML is someone else's and is not replaced.
    if (!existing.LoadFile(path.c_str()))
        return false;
    const tinyxml2::XMLElement* root = existing.GetDocument().RootElement();
    // The name must match the one Save gives its document. If only one of them changed, a skin
    // could save a file once and would then be refused when saving over it. A root named
    // "Settings", for example, gives false.
    return root != nullptr && root->Name() != nullptr && std::string(root->Name()) == "Export";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared

bool CObjectFileAction::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    // The refused roots are logged as errors, but they do not make Connect fail; the remaining
    // roots stay usable.
    if (log != nullptr)
        for (const std::string& root : refusedRoots)
            log->Log(Core::kSeverityError, DescribeLeftOutFolder(typeName, "root_path", root).c_str(), 0);
    m_object = FindAppModelObject(objectId.c_str(), model, log);
    // The object is required, so a null here fails the connection. The other lookups still run
    // after that.
    bool result = m_object != nullptr;
    result &= LookUpIfSet(m_filePathString, filePathStringId, model, log, "object");
    result &= LookUpIfSet(m_rootIndexParam, rootIndexParamId, model, log, "parameter");
    return result;
}

void CObjectFileAction::Disconnect()
{
    m_object = nullptr;
    m_filePathString = nullptr;
    m_rootIndexParam = nullptr;
}

// Settles the file in three steps: a path set by SetChosenPath, then a path inside the roots, then
// a file the user picked earlier. An empty result means that no file may be used. The optional
// flag tells Save whether the path comes from a save dialog.
std::string CObjectFileAction::ResolvePath(bool mustExist, bool* pickedForSaving) const
{
    if (pickedForSaving != nullptr)
        *pickedForSaving = IsChosenPath();
    // A path picked in this action's own dialog is used wherever it lies, without the root and
    // rule checks below.
    if (IsChosenPath())
        return NormalizeActionPath(m_chosenPath);
    std::string path = filePath;
    // A connected string replaces the path from the attribute completely. When it is empty the
    // result is empty too, with no return to the attribute.
    if (m_filePathString != nullptr)
        path = m_filePathString->GetValue() != nullptr ? m_filePathString->GetValue() : "";
    if (path.empty())
        return {};
    std::string resolved = ResolveInsideRootPaths(roots, path, mustExist, ReadRootIndex(m_rootIndexParam));
    // Checked again now: a root folder may have been swapped for a link since the skin was read.
    if (!resolved.empty() && !places.rule.Contains(resolved.c_str()))
        resolved.clear();
    // The string may hold what a file dialog of the skin wrote into it: the file the user picked
    // is used wherever it lies. The same text written by the skin itself matches no pick.
    const CChosenFiles::CFile* picked = nullptr;
    // Picks are looked up only after the roots gave nothing. A path that resolves inside a root
    // therefore keeps the flag false, and Save still tests the file it would replace.
    if (resolved.empty() && m_filePathString != nullptr && places.chosen)
        picked = places.chosen->Find(NormalizeActionPath(path));
    if (picked != nullptr)
    {
        resolved = picked->path;
        if (pickedForSaving != nullptr)
            *pickedForSaving = picked->forSaving;
    }
    if (resolved.empty())
        if (Core::IMessageLog* log = GetMessageLog())
            log->Log(Core::kSeverityError,
                     (path + ": not inside the action's root folders, nor a file the user picked").c_str(), 0);
    return resolved;
}

// ---------------------------------------------------------------------------------------------
// Load

bool CLoadObjectAction::Connect(IAppModelConnect& model)
{
    const bool result = CObjectFileAction::Connect(model);
    // The result of this lookup does not count, so a model without "alive" still connects, and
    // Load then skips the lowering.
    m_alive = FindAppModelObject<DataModel::ICaptureParam>("alive", model, GetMessageLog(), "object");
    return result;
}

void CLoadObjectAction::Disconnect()
{
    CObjectFileAction::Disconnect();
    m_alive = nullptr;
}

bool CLoadObjectAction::Load()
{
    const std::string path = ResolvePath(true);
    Serialization::CXmlDataObject file("Root");
    bool ok = !path.empty() && file.LoadFile(path.c_str()) && m_object != nullptr;
    if (ok)
    {
        // A null type id becomes an empty expectation, which accepts a file of whatever data type.
        const char* typeId = DataModel::GetModelObjectTypeID(m_object);
        ok = Matches(file, kApplicativeType, applicativeType) &&
             Matches(file, kDataType, typeId != nullptr ? typeId : "");
    }
    if (ok)
    {
        // While the value is replaced, "alive" is held at 0, but only if it was not 0 already: a 0
        // stays 0 throughout, and a 1 goes to 0 and back to 1. It is raised again even when
        // reading the content failed, so a bad file does not leave it lowered.
        const bool lowered = m_alive != nullptr && m_alive->GetValue() != 0.0;
        if (lowered)
            m_alive->SetValue(0.0);
        ok = DataModel::DeserializeModelObjectValue(file, kContent, m_object);
        if (lowered)
            m_alive->SetValue(1.0);
    }
    // Each failure ends in this one message; a path outside the roots is also named in the log.
    if (!ok)
        GUI::ShowErrorMessage(nullptr, "Could not load data from file.", "Load File Error");
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Save

bool CSaveObjectAction::Save()
{
    bool pickedForSaving = false;
    // Passes false because the file to be saved need not exist yet.
    const std::string path = ResolvePath(false, &pickedForSaving);
    bool ok = !path.empty() && m_object != nullptr;
    // A save dialog asked the user before replacing a file; any other path is the skin's.
    if (ok && !pickedForSaving && !IsReplaceableBySkin(path))
    {
        ok = false;
        if (Core::IMessageLog* log = GetMessageLog())
            log->Log(Core::kSeverityError, (path + ": not an object file; a skin does not replace it").c_str(), 0);
    }
    if (ok)
    {
        Serialization::CXmlDataObject file("Export");
        const char* typeId = DataModel::GetModelObjectTypeID(m_object);
        // The chain stops at the first failure and SaveFile comes last, so an object that cannot
        // be written leaves the file on disk as it was.
        ok = file.WriteString(kApplicativeType, applicativeType.c_str()) &&
             file.WriteString(kDataType, typeId != nullptr ? typeId : "") &&
             DataModel::SerializeModelObjectValue(file, kContent, m_object) && file.SaveFile(path.c_str());
    }
    if (!ok)
        GUI::ShowErrorMessage(nullptr, "Could not save data to file.", "Save File Error");
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Dialogs

template <class TObjectAction> bool TObjectDialogAction<TObjectAction>::Connect(IAppModelConnect& model)
{
    // The embedded action is connected first and its failure is kept, but the result parameter is
    // looked up regardless.
    bool result = embedded.Connect(model);
    result &= LookUpIfSet(m_resultParam, resultParamId, model, GetMessageLog(), "writable parameter");
    return result;
}

template <class TObjectAction> void TObjectDialogAction<TObjectAction>::Disconnect()
{
    embedded.Disconnect();
    m_resultParam = nullptr;
}

// The template members are defined in this source file, so other files can link to them only
// through these instantiations. They must stay below the definitions, and another object action
// used with the template needs its own line.
template class TObjectDialogAction<CLoadObjectAction>;
template class TObjectDialogAction<CSaveObjectAction>;

void CLaunchObjectLoadDialogAction::Execute()
{
    GUI::Dialogs::CFileOpenDialog dialog;
    const std::string chosen = AskForPath(dialog, browseBundles, defaultFolder, places, title, fileTypes);
    bool done = false;
    if (!chosen.empty())
    {
        // Has to come before Load, which would otherwise look for a path among settings the dialog
        // action never fills in.
        embedded.SetChosenPath(chosen);
        done = embedded.Load();
    }
    // A cancel and a failed load both give 0; only the failed load has shown an error message.
    if (m_resultParam != nullptr)
        m_resultParam->SetValue(done ? 1.0 : 0.0);
}

bool CLaunchObjectSaveDialogAction::Connect(IAppModelConnect& model)
{
    // Done before the base class connects, because Execute only reads the stored extension.
    m_defaultExtension = DefaultExtensionOf(fileTypes);
    return TObjectDialogAction<CSaveObjectAction>::Connect(model);
}

void CLaunchObjectSaveDialogAction::Execute()
{
    GUI::Dialogs::CFileSaveDialog dialog;
    if (!m_defaultExtension.empty())
        dialog.SetDefaultExtension(m_defaultExtension.c_str());
    const std::string chosen = AskForPath(dialog, browseBundles, defaultFolder, places, title, fileTypes);
    bool done = false;
    if (!chosen.empty())
    {
        // With a chosen path ResolvePath reports a pick made for saving, so Save replaces an
        // existing file without testing its root name.
        embedded.SetChosenPath(chosen);
        done = embedded.Save();
    }
    if (m_resultParam != nullptr)
        m_resultParam->SetValue(done ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------
// Factories

ICustomAction*
CLoadObjectActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    auto* action = new CLoadObjectAction();
    // The type name is used in the log line about refused roots, to tell which kind of action left
    // a folder out.
    ConfigureFileAction(*action, "LoadObject", attributes, GetActionFilePlaces(m_modelFactory));
    return action;
}

ICustomAction*
CSaveObjectActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    auto* action = new CSaveObjectAction();
    ConfigureFileAction(*action, "SaveObject", attributes, GetActionFilePlaces(m_modelFactory));
    return action;
}

ICustomAction*
CLaunchObjectLoadDialogActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    auto* action = new CLaunchObjectLoadDialogAction();
    ConfigureDialog(*action, attributes, GetActionFilePlaces(m_modelFactory));
    return action;
}

ICustomAction*
CLaunchObjectSaveDialogActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    auto* action = new CLaunchObjectSaveDialogAction();
    ConfigureDialog(*action, attributes, GetActionFilePlaces(m_modelFactory));
    return action;
}

} // namespace Velto::AppEngine
