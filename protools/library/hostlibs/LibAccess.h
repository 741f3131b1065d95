#pragma once

// Binding of the host's libraries (the audio engine DAE, the DSP system interface DSI and the
// DSP manager). None is linked: each is found at run time by its bundle identifier (the DAE,
// failing that, as "DAE.framework" beside the host application or in the system's frameworks
// folder), its executable is loaded and every entry of its list is looked up by name into a
// table indexed by entry id. One binder per library, process-wide, made on first need.
//
// Threads: none of this takes a lock; binding, release and the calls through the tables run
// inside the host's calls into the process group, its types and processes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/carbon/MacTypes.h"
#include "platform/corefoundation/CFBundle.h"

// Codes of the binding.
enum : SInt16
{
    kHostLibBundleNotFound = -9065, // not registered, cannot be made from its folder, or will not load
    kHostLibFolderNotFound = -9064, // the path search found nothing at folder plus framework name
    kHostLibEntryNotFound = -9007,  // no name for the id, or no function of that name
    kHostLibNoEntryName = -1,
};

// What a wrapper answers in place of an entry's code.
enum : SInt16
{
    kHostLibNotBound = -2812,
    kHostLibEntryMissing = -2802,
};

class UDigiLibAccess
{
public:
    // `identifier` is a Pascal string in a constant; it is not copied.
    UDigiLibAccess(SInt32 entryCount, const unsigned char* identifier);
    UDigiLibAccess(const UDigiLibAccess&) = delete;
    UDigiLibAccess& operator=(const UDigiLibAccess&) = delete;
    // Unloads the executable and releases the bundle when one was found.
    virtual ~UDigiLibAccess();

    // 0 and the entry's Pascal name; -1 (and `name` untouched) when the id has no name.
    virtual SInt16 GetEntryName(SInt32 id, const unsigned char** name) const = 0;

    // The resolved address of an entry, null when it did not resolve. `id` is below the count.
    void* GetEntry(SInt32 id) const { return m_entries[static_cast<std::size_t>(id)]; }
    // 0 when the slot holds an address afterwards.
    SInt16 ResolveEntry(SInt32 id);
    // Finds and loads the library and resolves every entry; entries it lacks stay null.
    SInt16 Load();

    SInt32 GetEntryCount() const { return m_entryCount; }
    const unsigned char* GetIdentifier() const { return m_identifier; }
    CFBundleRef GetBundle() const { return m_bundle; }

private:
    // The tests' stand-in for a library that lacks an entry; defined with them, none of it ships.
    friend struct SLibAccessEntries;

    SInt16 FindBundleByIdentifier();
    SInt16 FindFrameworkByPath(const char* frameworkName);
    SInt16 LoadFrameworkFromFolder(const std::string& folder, const char* frameworkName);

    const unsigned char* m_identifier;
    SInt32 m_entryCount;
    CFBundleRef m_bundle = nullptr;
    std::unique_ptr<void*[]> m_entries;
};

class CDAELibAccess final : public UDigiLibAccess
{
public:
    static constexpr SInt32 kEntryCount = 532;
    CDAELibAccess();
    SInt16 GetEntryName(SInt32 id, const unsigned char** name) const override;
};

class CDSILibAccess final : public UDigiLibAccess
{
public:
    static constexpr SInt32 kEntryCount = 225;
    CDSILibAccess();
    SInt16 GetEntryName(SInt32 id, const unsigned char** name) const override;
};

class CDSPMgrLibAccess final : public UDigiLibAccess
{
public:
    static constexpr SInt32 kEntryCount = 1;
    CDSPMgrLibAccess();
    SInt16 GetEntryName(SInt32 id, const unsigned char** name) const override;
};

// The process-wide binders; null while a library is not bound.
CDAELibAccess* GetDAELibAccess();
CDSILibAccess* GetDSILibAccess();
CDSPMgrLibAccess* GetDSPMgrLibAccess();

// Bind on first use: 0 when the library is bound afterwards. A failed binding leaves nothing
// behind, and the next call tries again from the start.
SInt16 BindDAELibAccess();
SInt16 BindDSILibAccess();
SInt16 BindDSPMgrLibAccess();

// Delete the binder, if any (the DSP manager's also gives up its interface first); always 0.
SInt16 ReleaseDAELibAccess();
SInt16 ReleaseDSILibAccess();
SInt16 ReleaseDSPMgrLibAccess();
