/*
 * Runs the Cocoa open and save panels and returns the chosen path as a newly allocated text. The
 * setters for folder, file and types only store their values; Show calls the derived class's
 * RunModal, which reads them through GetFirstDisplay and MakeTypesArray. Show then adds the
 * default extension to the answer and runs the panel again if the user declines to replace a file.
 * CFolderSelectDialog stands apart, with its own panel and a single pass.
 */
#include "gui/mac/FileDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/AutoreleasePool.h"
#include "core/Path.h"
#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/foundation/NSArray.h"
#include "platform/foundation/NSString.h"

namespace Velto::GUI::Dialogs
{

namespace
{

Core::CCharString NormalisedPath(const char* path)
{
    if (path == nullptr)
    {
        return Core::CCharString();
    }
    System::CPath normalised(path);
    normalised.Normalize();
    return Core::CCharString(normalised.GetString());
}

char* CopyText(const char* text)
{
    // The text must not be null. The extra byte carries the terminator along, and the copy stays
    // valid after the panel and the autorelease pool are gone.
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

const char* OrNull(const Core::CCharString& text)
{
    // A null tells the panel that no folder or file is proposed, which an empty string would not.
    return text.IsEmpty() ? nullptr : text.GetString();
}

// The last component of the path: folders with a '.' in their names say nothing of the file's type.
std::string LastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithExtension(const std::string& name, const std::string& extension)
{
    // The size test demands at least one character before the dot. With the extension "vst",
    // "a.vst" passes (5 > 4), while the bare name ".vst" fails (4 > 4 is false). The comparison
    // then covers the last 4 characters, dot included.
    return !extension.empty() && name.size() > extension.size() + 1 &&
           name.compare(name.size() - extension.size() - 1, std::string::npos, "." + extension) == 0;
}

} // namespace

// Takes over the reference the derived constructor got from alloc and init; the destructor gives
// it back.
CFileDialog::CFileDialog(NSSavePanel* panel) : m_panel(panel) {}

CFileDialog::~CFileDialog()
{
    m_panel->release();
}

void CFileDialog::SetTitle(const char* title)
{
    m_panel->setTitle(title);
}

void CFileDialog::SetDefaultDirectory(const char* path)
{
    m_defaultFolder = NormalisedPath(path);
}

void CFileDialog::SetDefaultFile(const char* path)
{
    m_defaultFile = NormalisedPath(path);
}

void CFileDialog::SetFileTypes(const char*, const char* patterns)
{
    // The first call turns the restriction on; later calls append to the same list. After a
    // wildcard has cleared it, the next call with a pattern starts a new list.
    if (!m_hasTypes)
    {
        m_hasTypes = true;
        m_types.reserve(3);
    }
    if (patterns == nullptr || *patterns == '\0')
    {
        return;
    }
    const std::string text = patterns;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(';', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Strips each "*." from the piece, so "*.vst;*.vst3" gives "vst" and "vst3", the bare
        // extensions Cocoa expects. "*.*" shrinks to "*" and counts as every type below. The
        // search resumes at the erased position because the rest of the text has moved there.
        for (std::size_t at = piece.find("*."); at != std::string::npos; at = piece.find("*.", at))
        {
            piece.erase(at, 2);
        }
        // A trailing ";" also ends here: in "*.vst;" the piece after the separator is empty, so
        // the "vst" already stored is dropped as well.
        if (piece == "*" || piece.empty())
        {
            // Every type: the list goes and the remaining pieces do not matter.
            m_hasTypes = false;
            m_types.clear();
            return;
        }
        m_types.push_back(piece);
        if (end == std::string::npos)
        {
            return;
        }
        start = end + 1;
    }
}

bool CFileDialog::GetAllowedTypes(std::vector<std::string>& types) const
{
    types = m_types;
    return m_hasTypes;
}

NSObject* CFileDialog::MakeTypesArray() const
{
    if (!m_hasTypes)
    {
        // A null array means no restriction to the panels, so it must stay distinct from an array
        // of types.
        return nullptr;
    }
    std::vector<NSObject*> strings;
    for (const std::string& type : m_types)
    {
        // The strings and the array are autoreleased, so they last only as long as the pool that
        // Show opened around RunModal.
        strings.push_back(NSString::stringWithUTF8String(type.c_str()));
    }
    return NSArray::arrayWithObjects(strings.data(), strings.size());
}

void CFileDialog::GetFirstDisplay(Core::CCharString& folder, Core::CCharString& file) const
{
    folder = m_defaultFolder;
    file = m_defaultFile;
    // A file given with a slash overrides the default folder: "/a/b.vst" opens the panel in the
    // folder of that path with "b.vst" as the name. A bare name is left alone if a folder is set.
    if (!file.IsEmpty() && (folder.IsEmpty() || std::strchr(file.GetString(), '/') != nullptr))
    {
        System::CPath path(file.GetString());
        // Both parts are arrays that belong to the caller, hence the delete[] after the
        // assignments.
        char* folderPart = path.GetFolder();
        char* namePart = path.GetFileName();
        folder = folderPart;
        file = namePart;
        delete[] folderPart;
        delete[] namePart;
    }
}

std::string CFileDialog::WithDefaultExtension(const std::string& chosen) const
{
    // Only CFileSaveDialog has a setter for the extension, so an open dialog returns its answer
    // unchanged from here.
    if (m_defaultExtension.IsEmpty())
    {
        return chosen;
    }
    const std::string name = LastComponent(chosen);
    const std::string extension = m_defaultExtension.GetString();
    // The default extension counts as typed even when it is not among the allowed types. With
    // "preset" as default and only allowed type, "Lead v1.5" becomes "Lead v1.5.preset"; with
    // every type allowed its dot is enough and the name stays as it is, while "Lead" becomes
    // "Lead.preset".
    bool typed = EndsWithExtension(name, extension);
    if (m_hasTypes && !m_types.empty())
    {
        // A name that ends in none of the allowed types gets the extension, as the Mac's save panel
        // gives it: a dot inside the name ("Lead v1.5") makes no file of another type, and the
        // file must stay one that the folder's listings of this type find.
        typed = typed || std::any_of(m_types.begin(), m_types.end(),
                                     [&](const std::string& type) { return EndsWithExtension(name, type); });
    }
    else
    {
        // Every type allowed: any extension the user gave stands.
        typed = name.find('.') != std::string::npos;
    }
    return typed ? chosen : chosen + "." + extension;
}

bool CFileDialog::ConfirmReplace(const std::string& path) const
{
    const std::string name = LastComponent(path);
    const std::string title = "“" + name + "” already exists. Do you want to replace it?";
    const std::string text =
        "A file with the same name already exists. Replacing it will overwrite its current contents.";
    CMessageBoxParams params;
    // The parameters only point into the local strings, which therefore have to live until the
    // message box has closed.
    params.title = title.c_str();
    params.text = text.c_str();
    params.buttons[0] = "Cancel";
    params.buttons[1] = "Replace";
    params.buttonCount = 2;
    params.style = 3;
    // The result is compared with the index of "Replace" in the buttons array, so reordering the
    // buttons means changing this number too.
    return OSXGUIUtils::ShowMessageBox(params) == 1;
}

bool CFileDialog::Show(NSObject*, char*& path)
{
    path = nullptr;
    CAutoreleasePool pool;
    m_panel->setTreatsFilePackagesAsDirectories(m_browseBundles);
    // The loop below borrows m_defaultFile to carry the user's answer into the next round, so the
    // caller's proposal is put aside and restored at the end, whatever the outcome.
    const Core::CCharString proposed = m_defaultFile;
    bool ok = false;
    std::string chosen;
    for (;;)
    {
        ok = RunModal();
        if (!ok)
        {
            break;
        }
        const std::string answered = m_panel->filename();
        chosen = WithDefaultExtension(answered);
        // The panel asked before replacing the file it answered; one that only the added extension
        // names is asked for here, or a save would silently replace it. Cancel goes back to the
        // panel with the name the user gave.
        struct stat existing
        {
        };
        // Three ways out: the name was not changed, nothing can be found at the extended path, or
        // the user agreed. If "/p/Lead" became "/p/Lead.preset" and that file exists, the question
        // is asked.
        if (chosen == answered || ::stat(chosen.c_str(), &existing) != 0 || ConfirmReplace(chosen))
        {
            break;
        }
        // This is a full path, so GetFirstDisplay reopens the panel in the folder the user had
        // moved to, with the name as typed.
        m_defaultFile = answered.c_str();
    }
    m_defaultFile = proposed;
    if (ok)
    {
        path = CopyText(chosen.c_str());
    }
    return ok;
}

// The panel must be an NSOpenPanel, since RunModal casts the base class's pointer back to that
// type.
CFileOpenDialog::CFileOpenDialog() : CFileDialog(NSOpenPanel::alloc()->init()) {}

bool CFileOpenDialog::RunModal()
{
    Core::CCharString folder;
    Core::CCharString file;
    GetFirstDisplay(folder, file);
    return static_cast<NSOpenPanel*>(m_panel)->runModalForDirectory(
               OrNull(folder), OrNull(file), static_cast<NSArray*>(MakeTypesArray())) == NSOKButton;
}

CFileSaveDialog::CFileSaveDialog() : CFileDialog(NSSavePanel::alloc()->init()) {}

void CFileSaveDialog::SetDefaultExtension(const char* extension)
{
    m_defaultExtension = extension != nullptr ? extension : "";
}

bool CFileSaveDialog::RunModal()
{
    Core::CCharString folder;
    Core::CCharString file;
    GetFirstDisplay(folder, file);
    // The save panel takes its types through a setter, not as an argument of the run call. It is
    // set on each run, so null also lifts an earlier restriction.
    m_panel->setAllowedFileTypes(static_cast<NSArray*>(MakeTypesArray()));
    return m_panel->runModalForDirectory(OrNull(folder), OrNull(file)) == NSOKButton;
}

CFolderSelectDialog::CFolderSelectDialog() : m_panel(NSOpenPanel::alloc()->init()) {}

CFolderSelectDialog::~CFolderSelectDialog()
{
    m_panel->release();
}

void CFolderSelectDialog::SetTitle(const char* title)
{
    m_panel->setTitle(title);
}

void CFolderSelectDialog::SetDefaultFolder(const char* path)
{
    m_defaultFolder = NormalisedPath(path);
}

bool CFolderSelectDialog::Show(NSObject*, char*& path)
{
    CAutoreleasePool pool;
    // An open panel picks files by default, so both switches are needed to make it choose folders
    // only.
    m_panel->setCanChooseDirectories(true);
    m_panel->setCanChooseFiles(false);
    if (m_panel->runModalForDirectory(OrNull(m_defaultFolder), nullptr, nullptr) != NSOKButton)
    {
        return false;
    }
    path = CopyText(m_panel->filename());
    return true;
}

} // namespace Velto::GUI::Dialogs
