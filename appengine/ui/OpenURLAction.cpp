/*
 * Runs the two open actions from a skin's attributes to the desktop's opener. For both, the
 * factory copies the texts, Connect binds the optional model objects, and Execute calls Open and
 * drops its answer. Open picks the bound text over the attribute's, resolves it against the root
 * folders and passes it on; TellRefusal then turns the outcome into a message or a plain false.
 * The URL action leaves the gesture to OpenItemOnDesktop, while the folder action takes it first,
 * because it has its own checks and messages before the opener starts.
 */
#include "appengine/ui/OpenURLAction.h"

#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"
#include "gui/NativeHandles.h"
#include "gui/UserInput.h"

namespace Velto::AppEngine
{

namespace
{

CRootPaths ReadRoots(const Containers::IConstNamedAttributes& attributes)
{
    CRootPaths roots;
    SplitRootPaths(roots, NormalizeActionPath(AttributeText(attributes, "root_path")));
    return roots;
}

// The cast matters where char is signed: the UTF-8 byte 0xC3 would compare as -61, below 0x20, and
// each accented folder name would count as holding a control character.
bool HasControlCharacter(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Refusals of the plug-in's own pages, logged once for the process.
COpenAsker& ProductPagesAsker()
{
    static COpenAsker asker("Open");
    return asker;
}

// The user asked for the item: says why nothing opens. A skin asking by itself (or again within the
// user's one gesture) is only logged. True when the opener was started.
bool TellRefusal(const std::string& item, EOpenRefusal refusal)
{
    // Only these three reasons are shown in a box. Any other, such as kNotUserInput, falls through
    // to the return and gives false with no message here.
    if (refusal == EOpenRefusal::kNotAccepted)
        GUI::ShowErrorMessage(
            nullptr, ("Cannot open \"" + item + "\": not a web address or an existing item.").c_str(),
            "Open Error");
    else if (refusal == EOpenRefusal::kLaunchable)
        GUI::ShowErrorMessage(
            nullptr, ("Cannot open \"" + item + "\": a skin does not start programs or launchers.").c_str(),
            "Open Error");
    else if (refusal == EOpenRefusal::kBusy)
        GUI::ShowErrorMessage(
            nullptr, ("Cannot open \"" + item + "\": the desktop's opener is still busy with another item.").c_str(),
            "Open Error");
    return refusal == EOpenRefusal::kNone;
}

} // namespace

bool OpenOnDesktop(const std::string& item, COpenAsker& asker)
{
    return TellRefusal(item, OpenItemOnDesktop(item, asker));
}

bool OpenOnDesktop(const std::string& item)
{
    return OpenOnDesktop(item, ProductPagesAsker());
}

// ---------------------------------------------------------------------------------------------
// OpenUrl

COpenURLAction::COpenURLAction(std::string url, std::string application, std::string urlStringId,
                               std::string applicationStringId, std::string rootIndexParamId,
                               CRootPaths roots)
    : m_url(std::move(url)), m_application(std::move(application)), m_urlStringId(std::move(urlStringId)),
      m_applicationStringId(std::move(applicationStringId)), m_rootIndexParamId(std::move(rootIndexParamId)),
      m_roots(std::move(roots))
{
}

bool COpenURLAction::Connect(IAppModelConnect& model)
{
    // The lookups' answers are dropped, so an id that is not found does not fail the connection.
    // Open tests each pointer for null and falls back to the attribute's text.
    LookUpIfSet(m_urlString, m_urlStringId, model, GetMessageLog(), "string");
    LookUpIfSet(m_applicationString, m_applicationStringId, model, GetMessageLog(), "string");
    LookUpIfSet(m_rootIndexParam, m_rootIndexParamId, model, GetMessageLog(), "parameter");
    return true;
}

void COpenURLAction::Disconnect()
{
    // The pointers must not be used once the model is gone. m_url and m_application stay as the
    // last run left them, so a later Open works from those texts.
    m_urlString = nullptr;
    m_applicationString = nullptr;
    m_rootIndexParam = nullptr;
}

void COpenURLAction::Execute()
{
    Open();
}

bool COpenURLAction::Open()
{
    // Before anything is read or looked for: a skin's own run of it does nothing but say so once.
    if (!GUI::IsHandlingUserInput())
    {
        // The bound string is read here for the log alone; m_url is not updated on this path.
        LogOpenRefusal(m_asker,
                       m_urlString != nullptr && m_urlString->GetValue() != nullptr ? m_urlString->GetValue()
                                                                                    : m_url,
                       EOpenRefusal::kNotUserInput);
        return false;
    }
    // A bound string replaces the attribute's text for good, and a null value counts as empty, not
    // as a reason to fall back to the attribute.
    if (m_urlString != nullptr)
        m_url = m_urlString->GetValue() != nullptr ? m_urlString->GetValue() : "";
    if (m_applicationString != nullptr)
        m_application = m_applicationString->GetValue() != nullptr ? m_applicationString->GetValue() : "";
    // The application matters only for this test and is not handed on. With both texts empty the
    // run ends without a log entry or a message.
    if (m_url.empty() && m_application.empty())
        return false;
    std::string target = m_url;
    // An accepted address is left as written, since path normalizing and root folders are meant
    // for file paths. Without root folders any text goes on unchanged.
    if (!m_roots.empty() && !COpenUrlFunctionWrapperCommand::IsAcceptedUrl(target.c_str()))
    {
        target = NormalizeActionPath(target);
        ResolveAgainstRootPaths(m_roots, target, true, ReadRootIndex(m_rootIndexParam));
    }
    return OpenOnDesktop(target, m_asker);
}

// ---------------------------------------------------------------------------------------------
// OpenDirectory

COpenDirectoryAction::COpenDirectoryAction(std::string folder, std::string folderStringId, CRootPaths roots)
    : m_folder(std::move(folder)), m_folderStringId(std::move(folderStringId)), m_roots(std::move(roots))
{
}

bool COpenDirectoryAction::Connect(IAppModelConnect& model)
{
    LookUpIfSet(m_folderString, m_folderStringId, model, GetMessageLog(), "string");
    return true;
}

void COpenDirectoryAction::Disconnect()
{
    m_folderString = nullptr;
}

void COpenDirectoryAction::Execute()
{
    Open();
}

// Works on a local copy, so m_folder keeps the text as given and the roots are applied afresh at
// each run.
bool COpenDirectoryAction::Open()
{
    // Taken before anything is looked for: the user is told of a folder that is not there once a
    // gesture, as of anything else refused.
    if (const EOpenRefusal refusal = TakeUserGesture(); refusal != EOpenRefusal::kNone)
    {
        LogOpenRefusal(m_asker,
                       m_folderString != nullptr && m_folderString->GetValue() != nullptr
                           ? m_folderString->GetValue()
                           : m_folder,
                       refusal);
        return false;
    }
    if (m_folderString != nullptr)
        m_folder = m_folderString->GetValue() != nullptr ? m_folderString->GetValue() : "";
    std::string folder = NormalizeActionPath(m_folder);
    // This action has no index parameter, so it passes -1 where OpenUrl passes the index it read.
    if (!m_roots.empty())
        ResolveAgainstRootPaths(m_roots, folder, true, -1);
    // Nothing is shown for an empty folder, but the user's gesture has been spent by now.
    if (folder.empty())
        return false;
    if (!IsExistingFolder(folder))
    {
        // A file opens the folder that holds it.
        const std::size_t slash = folder.rfind('/');
        // Cuts one level only: "/a/b.txt" gives "/a", "/b.txt" gives "/" because cutting at 0
        // would leave nothing, and "b.txt" gives an empty text.
        folder = slash == std::string::npos ? std::string() : slash == 0 ? "/" : folder.substr(0, slash);
    }
    // Tested again because the cut may have given a folder that is missing too. From here on the
    // message names the shortened path: for "/a/x/y.txt" without "/a/x" it says "/a/x".
    if (!IsExistingFolder(folder) || HasControlCharacter(folder))
    {
        LogOpenRefusal(m_asker, folder, EOpenRefusal::kNotAccepted);
        GUI::ShowErrorMessage(nullptr, ("Cannot open \"" + folder + "\": no such folder.").c_str(),
                              "Open Error");
        return false;
    }
    // The gesture was taken at the top, so this starts the opener directly and does not go through
    // OpenOnDesktop as the URL action does.
    return TellRefusal(folder, StartOpenerOnItem(folder, m_asker));
}

// ---------------------------------------------------------------------------------------------
// Factories

ICustomAction* COpenURLActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    return new COpenURLAction(AttributeText(attributes, "url"), AttributeText(attributes, "application"),
                              AttributeText(attributes, "url_string_id"),
                              AttributeText(attributes, "application_string_id"),
                              AttributeText(attributes, "root_path_index_param_id"), ReadRoots(attributes));
}

ICustomAction*
COpenDirectoryActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    // The folder is read from the same "url" and "url_string_id" attributes as OpenUrl's address.
    return new COpenDirectoryAction(AttributeText(attributes, "url"),
                                    AttributeText(attributes, "url_string_id"), ReadRoots(attributes));
}

} // namespace Velto::AppEngine
