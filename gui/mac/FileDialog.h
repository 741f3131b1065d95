#pragma once

// Modal choosers of a file or a folder over the Cocoa open and save panels. A caller makes the
// dialog on the stack, sets its options, calls Show and takes the chosen path (an array-new text
// the caller frees with delete[]).
//
// Main thread only.

#include <string>
#include <vector>

#include "core/CharString.h"

class NSObject;
class NSSavePanel;
class NSOpenPanel;

namespace Velto::GUI::Dialogs
{

class CFileDialog
{
public:
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;
    virtual ~CFileDialog();

    // Goes to the panel at once; the other setters store until Show.
    void SetTitle(const char* title);
    // Backslashes become "/"; null clears.
    void SetDefaultDirectory(const char* path);
    void SetDefaultFile(const char* path);
    // Patterns joined by ";" ("*.vst;*.vst3"); "*" or an empty piece allows every type again.
    // Successive calls accumulate. The description is not used here.
    void SetFileTypes(const char* description, const char* patterns);
    void SetOpenBundles(bool browse) { m_browseBundles = browse; }
    // Accepted and without effect on this platform.
    void SetOption1(bool) {}
    void SetOption2(bool) {}
    void SetOption3(bool) {}
    void SetOption4(bool) {}

    // True with a new path in `path` (the caller's, delete[]); false with null. The owner is
    // not used.
    bool Show(NSObject* owner, char*& path);

    // The allowed extensions; false when every type is allowed (test side).
    bool GetAllowedTypes(std::vector<std::string>& types) const;

protected:
    explicit CFileDialog(NSSavePanel* panel);
    virtual bool RunModal() = 0;
    // The chosen path with the default extension where its name lacks one it may keep.
    std::string WithDefaultExtension(const std::string& chosen) const;
    // Whether the user agrees to replace the existing file at the path.
    bool ConfirmReplace(const std::string& path) const;
    // The folder and file the panel opens with: a file given as a path names the folder too.
    void GetFirstDisplay(Core::CCharString& folder, Core::CCharString& file) const;
    NSObject* MakeTypesArray() const;

    NSSavePanel* m_panel;
    bool m_hasTypes = false;
    std::vector<std::string> m_types;
    Core::CCharString m_defaultFolder;
    Core::CCharString m_defaultFile;
    Core::CCharString m_defaultExtension;
    bool m_browseBundles = true;
};

class CFileOpenDialog : public CFileDialog
{
public:
    CFileOpenDialog();

protected:
    bool RunModal() override;
};

class CFileSaveDialog : public CFileDialog
{
public:
    CFileSaveDialog();
    // Without the dot ("preset"); added to a chosen name that ends in none of the allowed types
    // (with every type allowed: that has no extension). A file that only the added extension names
    // is replaced only once the user agreed.
    void SetDefaultExtension(const char* extension);

protected:
    bool RunModal() override;
};

class CFolderSelectDialog
{
public:
    CFolderSelectDialog();
    ~CFolderSelectDialog();
    CFolderSelectDialog(const CFolderSelectDialog&) = delete;
    CFolderSelectDialog& operator=(const CFolderSelectDialog&) = delete;

    void SetTitle(const char* title);
    void SetDefaultFolder(const char* path);
    // Stored only.
    void SetOption(bool option) { m_option = option; }
    // True with a new path in `path` (the caller's, delete[]); on Cancel `path` is left alone.
    bool Show(NSObject* owner, char*& path);

private:
    NSOpenPanel* m_panel;
    Core::CCharString m_defaultFolder;
    bool m_option = false;
};

} // namespace Velto::GUI::Dialogs
