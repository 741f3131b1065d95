/*
 * Finds the host's three libraries at run time and turns each into a table of function addresses
 * indexed by entry id. A Bind call creates the library's binder, whose Load gets the bundle by
 * identifier, with a path search as a second chance for the DAE alone, and then fills the table
 * from the names that GetEntryName supplies. The binder stays in a file-level pointer until the
 * matching Release call deletes it and unloads the executable, after which addresses from its
 * table must not be called. A missing library fails the binding; a missing entry only leaves its
 * slot null.
 */
#include "protools/library/hostlibs/LibAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/carbon/MacResources.h"
#include "platform/corefoundation/CFBundleIdentifiers.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CFURL.h"
#include "protools/library/hostlibs/DSPManager.h"
#include "protools/library/hostlibs/EntryNameTables.h"
#include "protools/library/hostlibs/LibAccessState.h"

std::string LibAccessState::applicationBundlePath;
std::string LibAccessState::systemFrameworksFolder = "/Library/Frameworks/";

namespace
{

// The binders keep bare pointers into these constants, so they need static storage.
constexpr auto kDAEIdentifier = MakePascalName("com.digidesign.framework.DAE");
constexpr auto kDSIIdentifier = MakePascalName("com.digidesign.framework.DSI");
constexpr auto kDSPMgrIdentifier = MakePascalName("com.digidesign.framework.DSPManager");
constexpr auto kGetDSPManagerName = MakePascalName("GetDSPManager");
constexpr const char* kDAEFrameworkName = "DAE.framework";

// Each pointer owns its binder. Bind and Release are the only places that set them.
CDAELibAccess* g_dae = nullptr;
CDSILibAccess* g_dsi = nullptr;
CDSPMgrLibAccess* g_dspManager = nullptr;

// Names and identifiers are Mac Roman; ours are all plain ASCII, which reads the same in UTF-8.
// Anything else is refused rather than guessed at.
CFStringRef CreateStringFromPascal(const unsigned char* text)
{
    std::string out(reinterpret_cast<const char*>(text + 1), text[0]);
    for (unsigned char c : out)
    {
        // A zero byte would end the text early at c_str(), so it is refused together with the
        // non-ASCII bytes. The caller releases the string it gets.
        if (c == 0 || c >= 0x80)
        {
            return nullptr;
        }
    }
    return CFStringCreateWithCString(nullptr, out.c_str(), kCFStringEncodingUTF8);
}

// The host application's bundle: on the Mac the application's folder; here, without a bundle of
// its own, the folder that holds the running program.
std::string HostApplicationBundlePath()
{
    if (!LibAccessState::applicationBundlePath.empty())
    {
        return LibAccessState::applicationBundlePath;
    }
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
    {
        return {};
    }
    // readlink writes no terminator, so the string is built from the returned length.
    std::string executable(path, static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

// Trailing slashes go first, or they would count as an empty last component: "/Apps/Host/" gives
// "/Apps". "/Host" gives "/", and a path without a slash gives an empty string.
std::string WithoutLastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return {};
    }
    return path.substr(0, slash == 0 ? 1 : slash);
}

// The global is set before Load runs and must be reset when Load fails; otherwise the next call
// would take the unloaded binder for a bound library and answer 0.
template <typename Binder> SInt16 Bind(Binder*& global)
{
    if (global != nullptr)
    {
        return 0;
    }
    global = new Binder();
    const SInt16 code = global->Load();
    if (code == 0)
    {
        return 0;
    }
    delete global;
    global = nullptr;
    return code;
}

template <typename Binder> SInt16 Release(Binder*& global)
{
    delete global;
    global = nullptr;
    return 0;
}

// A linear search in which the first row with the id wins. `name` is written only on a match.
SInt16 LookUpName(const SHostEntryName* rows, std::size_t count, SInt32 id, const unsigned char** name)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (rows[i].id == id)
        {
            *name = rows[i].name;
            return 0;
        }
    }
    return kHostLibNoEntryName;
}

} // namespace

// make_unique zeroes the array, so each slot reads as unresolved until Load fills it.
UDigiLibAccess::UDigiLibAccess(SInt32 entryCount, const unsigned char* identifier)
    : m_identifier(identifier), m_entryCount(entryCount),
      m_entries(std::make_unique<void*[]>(static_cast<std::size_t>(entryCount)))
{
}

UDigiLibAccess::~UDigiLibAccess()
{
    if (m_bundle != nullptr)
    {
        // Unloading needs a live bundle reference, so it comes before the release.
        CFBundleUnloadExecutable(m_bundle);
        CFRelease(m_bundle);
        m_bundle = nullptr;
    }
}

SInt16 UDigiLibAccess::ResolveEntry(SInt32 id)
{
    // A slot that already holds an address is kept, which makes repeated calls cheap. The id is
    // not checked here and must be from 0 up to, but not including, the entry count.
    void*& slot = m_entries[static_cast<std::size_t>(id)];
    if (slot != nullptr)
    {
        return 0;
    }
    const unsigned char* name = nullptr;
    if (GetEntryName(id, &name) != 0)
    {
        return kHostLibEntryNotFound;
    }
    CFStringRef text = CreateStringFromPascal(name);
    if (text == nullptr)
    {
        return kHostLibEntryNotFound;
    }
    slot = CFBundleGetFunctionPointerForName(m_bundle, text);
    CFRelease(text);
    return slot != nullptr ? 0 : kHostLibEntryNotFound;
}

SInt16 UDigiLibAccess::Load()
{
    // The current resource file is remembered here and put back on both ways out, so the caller
    // finds the same one current whatever loading did to it.
    const ResFileRefNum resources = CurResFile();
    SInt16 code = FindBundleByIdentifier();
    if (code != 0)
    {
        if (EqualPascalNames(m_identifier, kDAEIdentifier.text))
        {
            // The path search replaces the code of the identifier search, so a DAE that is nowhere
            // reports -9064 from the last folder tried, while the other libraries report -9065.
            code = FindFrameworkByPath(kDAEFrameworkName);
        }
        if (code != 0)
        {
            if (m_bundle != nullptr)
            {
                CFRelease(m_bundle);
                m_bundle = nullptr;
            }
            UseResFile(resources);
            return code;
        }
    }
    for (SInt32 id = 0; id < m_entryCount; ++id)
    {
        // Cleared first because ResolveEntry would accept an old address as already resolved.
        m_entries[static_cast<std::size_t>(id)] = nullptr;
        ResolveEntry(id); // a missing entry stays null; the library binds without it
    }
    UseResFile(resources);
    return 0;
}

SInt16 UDigiLibAccess::FindBundleByIdentifier()
{
    if (m_bundle != nullptr)
    {
        return 0;
    }
    CFStringRef identifier = CreateStringFromPascal(m_identifier);
    if (identifier == nullptr)
    {
        return kHostLibBundleNotFound;
    }
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifier);
    CFRelease(identifier);
    if (bundle == nullptr)
    {
        return kHostLibBundleNotFound;
    }
    // The lookup by identifier returns a reference the caller does not own. Retaining it lets the
    // destructor release the bundle the same way as one made by CFBundleCreate.
    CFRetain(bundle);
    m_bundle = bundle;
    if (!CFBundleLoadExecutable(m_bundle))
    {
        CFRelease(m_bundle);
        m_bundle = nullptr;
        return kHostLibBundleNotFound;
    }
    return 0;
}

SInt16 UDigiLibAccess::FindFrameworkByPath(const char* frameworkName)
{
    if (m_bundle != nullptr)
    {
        return 0;
    }
    // The framework is expected beside the application's bundle, not inside it: a program at
    // /opt/Host/app has the bundle folder /opt/Host, so /opt is searched. An empty folder is
    // skipped, as it would otherwise turn into a search of the root.
    const std::string applicationFolder = WithoutLastComponent(HostApplicationBundlePath());
    if (!applicationFolder.empty() && LoadFrameworkFromFolder(applicationFolder, frameworkName) == 0)
    {
        return 0;
    }
    return LoadFrameworkFromFolder(LibAccessState::systemFrameworksFolder, frameworkName);
}

SInt16 UDigiLibAccess::LoadFrameworkFromFolder(const std::string& folder, const char* frameworkName)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
    {
        path += '/';
    }
    path += frameworkName;
    struct stat info
    {
    };
    // The existence check keeps "nothing there" (-9064) apart from "there but unusable" (-9065).
    if (stat(path.c_str(), &info) != 0)
    {
        return kHostLibFolderNotFound;
    }
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url =
        text == nullptr ? nullptr : CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    if (text != nullptr)
    {
        CFRelease(text);
    }
    // CFBundleCreate hands over its own reference, so no retain is needed here. The failure path
    // below must release it and clear the member, or the next folder's attempt would overwrite or
    // reuse a bundle that did not load.
    m_bundle = url == nullptr ? nullptr : CFBundleCreate(nullptr, url);
    if (url != nullptr)
    {
        CFRelease(url);
    }
    if (m_bundle == nullptr)
    {
        return kHostLibBundleNotFound;
    }
    if (!CFBundleLoadExecutable(m_bundle))
    {
        CFRelease(m_bundle);
        m_bundle = nullptr;
        return kHostLibBundleNotFound;
    }
    return 0;
}

CDAELibAccess::CDAELibAccess() : UDigiLibAccess(kEntryCount, kDAEIdentifier.text) {}

SInt16 CDAELibAccess::GetEntryName(SInt32 id, const unsigned char** name) const
{
    std::size_t rows = 0;
    const SHostEntryName* table = GetDAENameTable(&rows);
    return LookUpName(table, rows, id, name);
}

CDSILibAccess::CDSILibAccess() : UDigiLibAccess(kEntryCount, kDSIIdentifier.text) {}

SInt16 CDSILibAccess::GetEntryName(SInt32 id, const unsigned char** name) const
{
    std::size_t rows = 0;
    const SHostEntryName* table = GetDSINameTable(&rows);
    return LookUpName(table, rows, id, name);
}

CDSPMgrLibAccess::CDSPMgrLibAccess() : UDigiLibAccess(kEntryCount, kDSPMgrIdentifier.text) {}

SInt16 CDSPMgrLibAccess::GetEntryName(SInt32 id, const unsigned char** name) const
{
    // This library has a single entry, so one comparison replaces a name table.
    if (id != 0)
    {
        return kHostLibNoEntryName;
    }
    *name = kGetDSPManagerName.text;
    return 0;
}

CDAELibAccess* GetDAELibAccess()
{
    return g_dae;
}

CDSILibAccess* GetDSILibAccess()
{
    return g_dsi;
}

CDSPMgrLibAccess* GetDSPMgrLibAccess()
{
    return g_dspManager;
}

SInt16 BindDAELibAccess()
{
    return Bind(g_dae);
}

SInt16 BindDSILibAccess()
{
    return Bind(g_dsi);
}

SInt16 BindDSPMgrLibAccess()
{
    return Bind(g_dspManager);
}

SInt16 ReleaseDAELibAccess()
{
    return Release(g_dae);
}

SInt16 ReleaseDSILibAccess()
{
    return Release(g_dsi);
}

SInt16 ReleaseDSPMgrLibAccess()
{
    // The interface lives in the library's code: give it up while that is still loaded.
    ForgetDSPManagerInterface();
    return Release(g_dspManager);
}
