#pragma once

// What every built-in custom action of a skin shares: the message log its look-ups report to, the
// typed look-up of model objects through the app-model connection, and the list of root folders
// that relative file paths are resolved against.
//
// Identifiers are resolved only in Connect and forgotten in Disconnect; resolved objects belong to
// the skin model. An empty identifier is never looked up and never makes Connect fail.
//
// Threads: GUI thread only (the skin's model thread for the paste action's poll).

#include "appengine/factory/CustomActionFactory.h"
#include "appengine/parser/ChosenFiles.h"
#include "appengine/parser/SkinFileRule.h"
#include "core/DynamicObject.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "core/TypeInfo.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Velto::AppEngine
{

class CBaseCustomAction : public virtual ICustomAction
{
public:
    Core::IMessageLog* SetContext(Core::IMessageLog* log) override
    {
        Core::IMessageLog* previous = m_log;
        m_log = log;
        return previous;
    }

protected:
    Core::IMessageLog* GetMessageLog() const { return m_log; }

private:
    Core::IMessageLog* m_log = nullptr;
};

class CBaseCustomActionFactory : public virtual ICustomActionFactory
{
public:
    void SetMessageLog(Core::IMessageLog* log) override { m_log = log; }

protected:
    Core::IMessageLog* m_log = nullptr;
};

// The object under the identifier, or null after logging (when a log is given) that it does not
// exist. Null or empty identifiers find nothing and log nothing.
Runtime::IDynamicObject* FindAppModelObject(const char* id, IAppModelConnect& model, Core::IMessageLog* log);

// The object under the identifier seen through the interface T, or null after logging why (the
// missing-object message, or "<id>: Unknown <typeText> identifier (wrong object type).").
template <class T>
T* FindAppModelObject(const char* id, IAppModelConnect& model, Core::IMessageLog* log, const char* typeText)
{
    Runtime::IDynamicObject* object = FindAppModelObject(id, model, log);
    if (object == nullptr)
        return nullptr;
    auto* result = static_cast<T*>(object->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    if (result == nullptr && log != nullptr)
        log->Log(Core::kSeverityError,
                 (std::string(id) + ": Unknown " + typeText + " identifier (wrong object type).").c_str(), 0);
    return result;
}

// Looks the identifier up when it is not empty; true when it is empty or was found.
template <class T>
bool LookUpIfSet(T*& target, const std::string& id, IAppModelConnect& model, Core::IMessageLog* log,
                 const char* typeText)
{
    target = nullptr;
    if (id.empty())
        return true;
    target = FindAppModelObject<T>(id.c_str(), model, log, typeText);
    return target != nullptr;
}

using CRootPaths = std::vector<std::string>;

// The path normalised: '/' separators, single slashes, "." components dropped and each ".."
// removing the component before it (a leading ".." of a relative path stays).
std::string NormalizeActionPath(const std::string& path);

// Appends one normalised folder per non-empty ';'-separated token of the (already normalised)
// text.
void SplitRootPaths(CRootPaths& roots, const std::string& text);

// An absolute path stays as it is (-1). Otherwise the preferred root folder when it is valid and
// qualifies, else the first root folder that qualifies, replaces the path by root + '/' + path and
// answers its index; a root qualifies when the candidate exists or when existence is not required.
// -1, with the path unchanged, when none does.
int ResolveAgainstRootPaths(const CRootPaths& roots, std::string& path, bool mustExist, int preferredIndex);

// A path that came from the skin (an attribute, a string the skin holds), resolved only inside the
// root folders: a relative path is joined to the preferred root folder when it qualifies, else to
// the first that does, and an absolute one is taken as it is; either way the normalised result
// must lie inside that root folder, links followed (so "../x" or a link out of the folder does
// not qualify). A root qualifies when the candidate lies inside it and, with mustExist, exists.
// Empty when none does.
std::string ResolveInsideRootPaths(const CRootPaths& roots, const std::string& path, bool mustExist, int preferredIndex);

// Where the actions a skin makes may read and write files by the paths it names, as its reader gives
// them when the action is made: the skin's own folder, from which relative root folders start, and
// the rule of its data files (the skin's folders and the user's preset and data folders of the
// product, CSkinParser::GetDataFileRule). Made without a skin, it allows no place. Besides, the files
// the user picked in the skin's file dialogs, wherever they lie (CChosenFiles; null without a skin).
struct CActionFilePlaces
{
    std::string skinFolder;
    CSkinFileRule rule{"", {}};
    std::shared_ptr<CChosenFiles> chosen;
};

class CSkinModelFactory;
// The places of the skin the factory is reading now.
CActionFilePlaces GetActionFilePlaces(const CSkinModelFactory& factory);

// Confines root folders a skin named to the places: a relative one starts from the skin's folder,
// and one that lies elsewhere once normalised and its links followed (an absolute folder outside,
// a ".." above the skin's folder, a link leading out) is taken out of roots, its text added to
// refused.
void ConfineRootPaths(CRootPaths& roots, const CActionFilePlaces& places, std::vector<std::string>& refused);
// The load report's line for such a folder: `<owner>: <attribute> "<folder>" lies outside ...`.
std::string DescribeLeftOutFolder(const std::string& owner, const char* attribute, const std::string& folder);

// The index of the first root folder the path lies in, with the path made relative to it; -1 and
// the path unchanged when it lies in none. Letter case counts: on this system two folders whose
// names differ only in case are two folders.
int MakeRelativeToRootPaths(const CRootPaths& roots, std::string& path);

// A parameter's value as a root index: truncated, and -1 when unbound.
int ReadRootIndex(const DataModel::IConstCaptureParam* param);

// Sets the parameter inside a begin/end of change.
void SetParamAsChange(DataModel::ICaptureParam& param, double value);

// The default extension of a dialog's file types: the first ';' token without its "*.".
std::string DefaultExtensionOf(const std::string& fileTypes);

// An attribute's text, empty when absent.
std::string AttributeText(const Containers::IConstNamedAttributes& attributes, const char* name);

bool PathExists(const std::string& path);
bool IsExistingFolder(const std::string& path);
// Makes the absolute folder (and those above it) when it is missing and lies in the places.
void MakeFolderIfAllowed(const std::string& folder, const CActionFilePlaces& places);

// Registers the twelve built-in custom action types on the factory, each owned by it.
void RegisterBuiltInCustomActions(CSkinModelFactory& factory);

} // namespace Velto::AppEngine
