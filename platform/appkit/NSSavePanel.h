#pragma once

// File panels of the AppKit stand-in: modal choosers of a file to open or save, or of a folder.
// Headless, a test hook answers for the user (no hook: Cancel). With a display and no hook, the
// panel runs `zenity --file-selection` when it is installed, started with an argument vector
// (never through a shell) and read from its standard output; meanwhile, as under the Mac's
// application-modal panel, the application's windows go on drawing but take no input. The panel
// belongs to the key window (the window that asked) and fits the work area: zenity is told so,
// and as its file chooser takes neither, the display makes it so as it shows. A package (a
// plug-in bundle) is a plain folder here: an open panel for packages alone, not browsed into,
// lets zenity choose a folder.
//
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/appkit/AppKitTypes.h"

class NSArray;

enum : NSInteger
{
    NSCancelButton = 0,
    NSOKButton = 1
};

class NSSavePanel : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;
    // Retained by the caller (alloc + init).
    static NSSavePanel* alloc();
    NSSavePanel* init() { return this; }

    void setTitle(const char* title) { m_title = title != nullptr ? title : ""; }
    const std::string& title() const { return m_title; }
    void setTreatsFilePackagesAsDirectories(bool treats) { m_treatsPackagesAsDirectories = treats; }
    // Extensions without the dot (NSString objects); null allows every type.
    void setAllowedFileTypes(NSArray* types);
    // NSOKButton or NSCancelButton. Null texts: no folder, no file.
    NSInteger runModalForDirectory(const char* directory, const char* file);
    // The chosen path after NSOKButton.
    const char* filename() const { return m_filename.c_str(); }

    // What a panel asks of the user, and the test side's answer.
    struct Request
    {
        enum Kind
        {
            Open,
            Save,
            ChooseFolder
        } kind = Open;
        std::string title;
        std::string directory;
        std::string file;
        bool allTypes = true;
        std::vector<std::string> types;
        bool treatsPackagesAsDirectories = false;
        // The X11 window the panel is for (0: none), and the most of the screen it may cover
        // (0: any).
        unsigned long owner = 0;
        int width = 0;
        int height = 0;
    };
    struct Answer
    {
        bool ok = false;
        std::string path;
    };
    using AnswerHook = std::function<Answer(const Request&)>;
    static void standInSetAnswerHook(AnswerHook hook);
    // The zenity arguments for a request (argv[0] is "zenity"); exposed for tests.
    static std::vector<std::string> standInZenityArguments(const Request& request);

protected:
    NSSavePanel() = default;
    ~NSSavePanel() override;
    NSInteger run(Request request);
    void fillTypes(Request& request, NSArray* types) const;

    std::string m_title;
    std::string m_filename;
    bool m_treatsPackagesAsDirectories = false;
    NSArray* m_allowedTypes = nullptr; // retained
};

class NSOpenPanel : public NSSavePanel
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSOpenPanel* alloc();
    NSOpenPanel* init() { return this; }

    void setCanChooseDirectories(bool can) { m_canChooseDirectories = can; }
    void setCanChooseFiles(bool can) { m_canChooseFiles = can; }
    // Types as for setAllowedFileTypes: (null: every type).
    NSInteger runModalForDirectory(const char* directory, const char* file, NSArray* types);

private:
    NSOpenPanel() = default;
    bool m_canChooseDirectories = false;
    bool m_canChooseFiles = true;
};
