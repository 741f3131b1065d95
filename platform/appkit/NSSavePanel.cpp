#include "platform/appkit/NSSavePanel.h"

#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSWindow.h"
#include "platform/appkit/X11Bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "platform/foundation/NSArray.h"
#include "platform/foundation/NSString.h"

extern char** environ;

namespace
{

objc_class g_savePanelClass{"NSSavePanel", NSObject::classObject()};
objc_class g_openPanelClass{"NSOpenPanel", &g_savePanelClass};

NSSavePanel::AnswerHook& SavePanelAnswerHook()
{
    static auto* hook = new NSSavePanel::AnswerHook();
    return *hook;
}

// Extensions of the folders that the Mac shows as one file (packages): a plug-in bundle is picked
// whole there.
bool IsPackageType(const std::string& type)
{
    static const char* const kPackages[] = {"app", "bundle", "component", "framework", "plugin", "vst", "vst3"};
    return std::any_of(std::begin(kPackages), std::end(kPackages), [&](const char* p) { return type == p; });
}

// An open panel for packages alone, not to be browsed into: here a package is a plain folder,
// which a file chooser only opens, so the user picks it as a folder.
bool PicksPackages(const NSSavePanel::Request& request)
{
    return request.kind == NSSavePanel::Request::Open && !request.treatsPackagesAsDirectories &&
           !request.allTypes && !request.types.empty() &&
           std::all_of(request.types.begin(), request.types.end(), IsPackageType);
}

// The package a chosen path lies in, or the path itself: the Mac hands back a package whole, while
// a folder chooser here lets the user open one (a double click does) and choose a folder inside.
// The outermost folder whose extension is one of the types is the package.
std::string PackageOf(const std::string& path, const std::vector<std::string>& types)
{
    const auto isType = [&](const std::string& name)
    {
        // Matched without regard to case, as the Mac matches file types.
        const std::size_t dot = name.rfind('.');
        return dot != std::string::npos && dot != 0 &&
               std::any_of(types.begin(), types.end(), [&](const std::string& type)
                           { return strcasecmp(type.c_str(), name.c_str() + dot + 1) == 0; });
    };
    for (std::size_t start = 0; start < path.size();)
    {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start && isType(path.substr(start, end - start)))
        {
            return path.substr(0, end);
        }
        start = end + 1;
    }
    return path;
}

// zenity on the search path, "" when it is not installed.
std::string FindZenity()
{
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size())
    {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty())
        {
            const std::string candidate = folder + "/zenity";
            if (access(candidate.c_str(), X_OK) == 0)
            {
                return candidate;
            }
        }
        start = end + 1;
    }
    return "";
}

// Runs the program with the arguments (no shell) and answers its standard output and whether
// it exited with 0; `started` hears of its process while it runs, and of 0 once it has ended.
bool RunAndRead(const std::string& program, const std::vector<std::string>& arguments, std::string& output,
                const std::function<void(pid_t)>& started)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        return false;
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The panel is the application's on the Mac and ends with it: the program is told to end when
    // the thread that runs it does, however that ends (killed, crashed), rather than stay on the
    // screen answering no one. Between fork and exec only calls that are safe there.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0)
    {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction fallback
        {
        };
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGTERM, &fallback, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
        {
            _exit(127);
        }
        if (dup2(fds[1], STDOUT_FILENO) < 0)
        {
            _exit(127);
        }
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    close(fds[1]);
    if (child < 0)
    {
        close(fds[0]);
        return false;
    }
    // The application's windows go on drawing while the program runs (a file chooser is an
    // application-modal panel on the Mac), so its output is read as it comes.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    started(child);
    // Ended from outside (the application's windows end), the panel is asked to go, and made to
    // if it lingers. It is gone when its process is (what it started may hold its output open).
    int status = 0;
    bool reaped = false;
    std::chrono::steady_clock::time_point cancelled{};
    const auto cancel = [&]
    {
        const auto now = std::chrono::steady_clock::now();
        if (cancelled == std::chrono::steady_clock::time_point{})
        {
            cancelled = now;
            kill(child, SIGTERM);
        }
        else if (now - cancelled > std::chrono::seconds(1))
        {
            kill(child, SIGKILL);
        }
        reaped = waitpid(child, &status, WNOHANG) == child;
        return reaped;
    };
    NSApp->standInRunWhileOutsidePanel(
        fds[0],
        [&]
        {
            char buffer[4096];
            for (;;)
            {
                const ssize_t got = read(fds[0], buffer, sizeof buffer);
                if (got > 0)
                {
                    // A path is short; a program that writes without end is not waited for beyond this.
                    if (output.size() < 64 * 1024)
                    {
                        output.append(buffer, static_cast<std::size_t>(got));
                    }
                    continue;
                }
                if (got < 0 && errno == EINTR)
                {
                    continue;
                }
                // Nothing more for now, or the end (or a failed read, which ends it too).
                return got == 0 || errno != EAGAIN;
            }
        },
        cancel);
    close(fds[0]);
    while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    started(0);
    // What a panel ended from outside answered last is no choice of the user's.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && cancelled == std::chrono::steady_clock::time_point{};
}

} // namespace

Class NSSavePanel::classObject()
{
    return &g_savePanelClass;
}

Class NSSavePanel::objectClass() const
{
    return classObject();
}

NSSavePanel* NSSavePanel::alloc()
{
    return new NSSavePanel();
}

NSSavePanel::~NSSavePanel()
{
    setAllowedFileTypes(nullptr);
}

void NSSavePanel::setAllowedFileTypes(NSArray* types)
{
    if (types != nullptr)
    {
        types->retain();
    }
    if (m_allowedTypes != nullptr)
    {
        m_allowedTypes->release();
    }
    m_allowedTypes = types;
}

void NSSavePanel::standInSetAnswerHook(AnswerHook hook)
{
    SavePanelAnswerHook() = std::move(hook);
}

void NSSavePanel::fillTypes(Request& request, NSArray* types) const
{
    request.allTypes = types == nullptr;
    if (types == nullptr)
    {
        return;
    }
    for (NSUInteger i = 0; i < types->count(); ++i)
    {
        NSObject* type = types->objectAtIndex(i);
        if (type != nullptr && type->isKindOfClass(NSString::classObject()))
        {
            request.types.emplace_back(static_cast<NSString*>(type)->UTF8String());
        }
    }
}

NSInteger NSSavePanel::runModalForDirectory(const char* directory, const char* file)
{
    Request request;
    request.kind = Request::Save;
    request.directory = directory != nullptr ? directory : "";
    request.file = file != nullptr ? file : "";
    fillTypes(request, m_allowedTypes);
    return run(std::move(request));
}

std::vector<std::string> NSSavePanel::standInZenityArguments(const Request& request)
{
    std::vector<std::string> arguments = {"zenity", "--file-selection"};
    if (request.kind == Request::Save)
    {
        // The Mac's save panel asks before it answers a file that exists.
        arguments.emplace_back("--save");
        arguments.emplace_back("--confirm-overwrite");
    }
    const bool packages = PicksPackages(request);
    if (request.kind == Request::ChooseFolder || packages)
    {
        arguments.emplace_back("--directory");
    }
    // Untitled, a panel is called what the Mac calls its panels.
    arguments.push_back("--title=" + (!request.title.empty()        ? request.title
                                      : request.kind == Request::Save ? std::string("Save")
                                                                      : std::string("Open")));
    if (request.owner != 0)
    {
        arguments.push_back("--attach=" + std::to_string(request.owner));
    }
    if (request.width > 0 && request.height > 0)
    {
        arguments.push_back("--width=" + std::to_string(request.width));
        arguments.push_back("--height=" + std::to_string(request.height));
    }
    std::string start = request.directory;
    if (!start.empty() && start.back() != '/')
    {
        start += '/';
    }
    start += request.file;
    if (!start.empty())
    {
        arguments.push_back("--filename=" + start);
    }
    // A filter would make every other folder one that cannot be opened on the way to a package.
    if (!request.allTypes && !request.types.empty() && !packages)
    {
        std::string filter;
        for (const std::string& type : request.types)
        {
            filter += (filter.empty() ? "*." : " *.") + type;
        }
        arguments.push_back("--file-filter=" + filter);
    }
    return arguments;
}

NSInteger NSSavePanel::run(Request request)
{
    request.title = m_title;
    request.treatsPackagesAsDirectories = m_treatsPackagesAsDirectories;
    Answer answer;
    // Nothing may hold the user once the application's windows are ending.
    if (NSApp->standInEndsModalRuns())
    {
        return NSCancelButton;
    }
    if (SavePanelAnswerHook())
    {
        answer = SavePanelAnswerHook()(request);
    }
    else if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
    {
        const std::string zenity = FindZenity();
        std::string output;
        // The window that asked is the key one (or, with none, the frontmost); the panel keeps a
        // tenth of the work area's width and height free around it.
        NSWindow* owner = NSApp != nullptr ? NSApp->keyWindow() : nullptr;
        if (owner == nullptr && !NSWindow::standInOrderedWindows().empty())
        {
            owner = NSWindow::standInOrderedWindows().back();
        }
        if (owner != nullptr)
        {
            request.owner = AppKitStandIn::CX11Bridge::GetXWindow(owner);
            if (request.owner == 0)
            {
                request.owner = AppKitStandIn::CX11Bridge::GetXWindow(owner->standInShownFor());
            }
        }
        const NSRect area = NSScreen::mainScreen()->visibleFrame();
        request.width = static_cast<int>(area.size.width * 0.9);
        request.height = static_cast<int>(area.size.height * 0.9);
        NSWindow::standInLendKeyboard(true);
        const bool ran = !zenity.empty() &&
                         RunAndRead(zenity, standInZenityArguments(request), output,
                                    [&](pid_t process)
                                    {
                                        AppKitStandIn::CX11Bridge::FollowPanel(process, request.owner, request.width,
                                                                               request.height);
                                    });
        // Its windows are gone with it: the bridge stops looking for them at every pass of its loop.
        AppKitStandIn::CX11Bridge::FollowPanel(0, 0, 0, 0);
        NSWindow::standInLendKeyboard(false);
        if (ran)
        {
            while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            {
                output.pop_back();
            }
            answer.ok = !output.empty();
            answer.path = output;
        }
    }
    if (!answer.ok)
    {
        return NSCancelButton;
    }
    m_filename = PicksPackages(request) ? PackageOf(answer.path, request.types) : answer.path;
    return NSOKButton;
}

Class NSOpenPanel::classObject()
{
    return &g_openPanelClass;
}

Class NSOpenPanel::objectClass() const
{
    return classObject();
}

NSOpenPanel* NSOpenPanel::alloc()
{
    return new NSOpenPanel();
}

NSInteger NSOpenPanel::runModalForDirectory(const char* directory, const char* file, NSArray* types)
{
    Request request;
    request.kind = m_canChooseDirectories && !m_canChooseFiles ? Request::ChooseFolder : Request::Open;
    request.directory = directory != nullptr ? directory : "";
    request.file = file != nullptr ? file : "";
    fillTypes(request, types);
    return run(std::move(request));
}
