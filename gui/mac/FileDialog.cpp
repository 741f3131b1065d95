#include "gui/mac/FileDialog.h"

#include <cstring>

#include "core/AutoreleasePool.h"
#include "core/Path.h"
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
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

const char* OrNull(const Core::CCharString& text)
{
    return text.IsEmpty() ? nullptr : text.GetString();
}

// True when the last component of the path has a '.'; folders with one do not count.
bool LastComponentHasDot(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.find('.', start) != std::string::npos;
}

} // namespace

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
        for (std::size_t at = piece.find("*."); at != std::string::npos; at = piece.find("*.", at))
        {
            piece.erase(at, 2);
        }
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
        return nullptr;
    }
    std::vector<NSObject*> strings;
    for (const std::string& type : m_types)
    {
        strings.push_back(NSString::stringWithUTF8String(type.c_str()));
    }
    return NSArray::arrayWithObjects(strings.data(), strings.size());
}

void CFileDialog::GetFirstDisplay(Core::CCharString& folder, Core::CCharString& file) const
{
    folder = m_defaultFolder;
    file = m_defaultFile;
    if (!file.IsEmpty() && (folder.IsEmpty() || std::strchr(file.GetString(), '/') != nullptr))
    {
        System::CPath path(file.GetString());
        char* folderPart = path.GetFolder();
        char* namePart = path.GetFileName();
        folder = folderPart;
        file = namePart;
        delete[] folderPart;
        delete[] namePart;
    }
}

bool CFileDialog::Show(NSObject*, char*& path)
{
    path = nullptr;
    CAutoreleasePool pool;
    m_panel->setTreatsFilePackagesAsDirectories(m_browseBundles);
    const bool ok = RunModal();
    if (ok)
    {
        std::string chosen = m_panel->filename();
        // Only the name decides: a folder such as "My.Presets" must not stop the extension.
        if (!m_defaultExtension.IsEmpty() && !LastComponentHasDot(chosen))
        {
            chosen += ".";
            chosen += m_defaultExtension.GetString();
        }
        path = CopyText(chosen.c_str());
    }
    return ok;
}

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
