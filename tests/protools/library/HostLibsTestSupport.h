#pragma once

// Shared by the tests of the host library binding and of what is built on it: the entries of
// the fake libraries that tests script, and a fixture that leaves no binding, kept interface or
// flag behind for the next test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/corefoundation/CFBundleIdentifiers.h"
#include "platform/corefoundation/CFString.h"
#include "platform/protools/ProToolsHost.h"
#include "platform/protools/frameworks/FakeFrameworkScripts.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/dsp/DspAccessorsState.h"
#include "protools/library/hostlibs/LibAccess.h"
#include "protools/library/hostlibs/LibAccessState.h"

struct SLibAccessEntries
{
    static void Drop(UDigiLibAccess& access, SInt32 id) { access.m_entries[static_cast<std::size_t>(id)] = nullptr; }
};

// A bound library that lacks entry `id` from now on.
inline void DropLibraryEntry(UDigiLibAccess* access, SInt32 id)
{
    SLibAccessEntries::Drop(*access, id);
}

// The DSI-in-use flag as a freshly loaded module has it.
inline void ForgetDSIAccessors()
{
    DspAccessorsState::usesDSIAccessors = false;
}

// Where the path search looks for the host's frameworks; empty texts restore where a bundle looks.
inline void SetFrameworkSearchFolders(const std::string& applicationBundle, const std::string& systemFrameworks)
{
    LibAccessState::applicationBundlePath = applicationBundle;
    LibAccessState::systemFrameworksFolder = systemFrameworks.empty() ? "/Library/Frameworks/" : systemFrameworks;
}

// An entry of a library the running host offers; null when it does not offer it.
template <typename Proc> Proc FakeLibraryEntry(const char* identifier, const char* name)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, identifier, kCFStringEncodingUTF8);
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(text);
    CFRelease(text);
    if (bundle == nullptr)
    {
        return nullptr;
    }
    text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    void* address = CFBundleGetFunctionPointerForName(bundle, text);
    CFRelease(text);
    return reinterpret_cast<Proc>(address);
}

// The file of a library the running host offers.
inline std::string FakeLibraryPath(const char* identifier)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, identifier, kCFStringEncodingUTF8);
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(text);
    CFRelease(text);
    if (bundle == nullptr)
    {
        return {};
    }
    CFURLRef url = CFBundleCopyExecutableURL(bundle);
    std::uint8_t path[4096] = {};
    const bool ok = url != nullptr && CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
    if (url != nullptr)
    {
        CFRelease(url);
    }
    return ok ? std::string(reinterpret_cast<const char*>(path)) : std::string();
}

class HostLibsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        StopHost();
        ReleaseDAELibAccess();
        ReleaseDSILibAccess();
        ReleaseDSPMgrLibAccess();
        ForgetDSIAccessors();
        // What a group's end does: the 'pisi' interface of the engine it bound is let go.
        DspAccessorsGroupDestroyed();
        SetFrameworkSearchFolders("", "");
    }

    // A host with these libraries, in place of the one before (whose libraries stay bound where
    // the test bound them). The fake DSI follows m_script.
    ProToolsStandIn::CProToolsHost& StartHost(const ProToolsStandIn::SHostOptions& options = {})
    {
        StopHost();
        m_host = std::make_unique<ProToolsStandIn::CProToolsHost>(options);
        ScriptDSI(&m_script);
        return *m_host;
    }

    void StopHost()
    {
        if (m_host != nullptr)
        {
            ScriptDSI(nullptr);
            m_host.reset();
        }
    }

    // The logged calls into the libraries whose text starts with `prefix` ("DSI "), in order.
    std::vector<std::string> LibraryCalls(const std::string& prefix) const
    {
        std::vector<std::string> calls;
        for (const auto& event : m_host->Events())
        {
            if (event.what.rfind(prefix, 0) == 0)
            {
                calls.push_back(event.what);
            }
        }
        return calls;
    }

    static ProToolsStandIn::SHostOptions Options(ProToolsStandIn::EFrameworkSet set, bool dae = true,
                                                 bool dsi = true, bool dspManager = true)
    {
        ProToolsStandIn::SHostOptions options;
        options.frameworks = set;
        options.offerDAE = dae;
        options.offerDSI = dsi;
        options.offerDSPManager = dspManager;
        return options;
    }

    std::unique_ptr<ProToolsStandIn::CProToolsHost> m_host;
    SFakeDSIScript m_script;

private:
    static void ScriptDSI(SFakeDSIScript* script)
    {
        if (auto scriptEntry = FakeLibraryEntry<FakeDSIScriptProc>(kFicDSIIdentifier, kFakeDSIScriptEntry))
        {
            scriptEntry(script);
        }
    }
};
