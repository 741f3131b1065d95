#pragma once

// Shared pieces of the scripting tests: a message log that answers its texts, a skin model loaded
// from a MODEL text with the real AngelScript script engine, and what the tests of the script
// checker look at of the processes it starts.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinLoadingReports.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/FakeTimerProvider.h"
#include "core/MessageLog.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "scripting/ASAppScriptEngine.h"
#include "support/ProcessStates.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ScriptingTest
{

using Velto::CoreUtilities::CMemMessageLog;

inline std::vector<std::string> Texts(const CMemMessageLog& log)
{
    std::vector<std::string> texts;
    for (int i = 0; i < log.GetEntryCount(); ++i)
        texts.emplace_back(log.GetEntry(i)->GetText());
    return texts;
}

using TessellarTest::ProcessState;
using TessellarTest::ReadProcFile;
using TessellarTest::Sleepers;

// Whether `done` answers true within the limit, asked every few milliseconds.
template <typename Done>
bool WaitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool AnyStartsWith(const CMemMessageLog& log, const std::string& prefix)
{
    for (const std::string& text : Texts(log))
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// What running skins report through the program's log (an action refused), while one lives.
class CRunLogCapture
{
public:
    CRunLogCapture()
    {
        Current() = &log;
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(Current()); };
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
    }
    ~CRunLogCapture()
    {
        Velto::AppEngine::DisconnectSkinLoadingReports();
        Current() = nullptr;
    }
    CRunLogCapture(const CRunLogCapture&) = delete;
    CRunLogCapture& operator=(const CRunLogCapture&) = delete;

    CMemMessageLog log;

private:
    static CMemMessageLog*& Current()
    {
        static CMemMessageLog* current = nullptr;
        return current;
    }
};

// A skin model with the AngelScript engine of the product.
class CScriptedSkin
{
public:
    CScriptedSkin() : model(&timers, &invoker, &log), parser(&log) {}
    ~CScriptedSkin() { model.Clear(); }

    bool Load(const std::string& body)
    {
        factory = std::make_unique<Velto::AppEngine::CSkinModelFactory>(&log, &parser, &model, nullptr);
        factory->SetScriptEngineFactory(&engines);
        const std::string text = "<MODEL>" + body + "</MODEL>";
        return factory->PreParseAndParseText(text.c_str(), true);
    }

    Velto::AppEngineAngelScript::CASAppScriptEngine* Engine()
    {
        return dynamic_cast<Velto::AppEngineAngelScript::CASAppScriptEngine*>(model.PeekScriptEngine());
    }

    // Runs statements in the skin's script engine; failures and exceptions go to the log.
    bool Run(const std::string& code)
    {
        auto* engine = Engine();
        return engine != nullptr && engine->GetEngine().ExecuteString(code.c_str(), &log);
    }

    // A global variable of the skin's module, for handles that scripts keep between runs.
    bool AddGlobal(const std::string& declaration)
    {
        auto* engine = Engine();
        AngelScript::asIScriptModule* module = engine != nullptr ? engine->GetEngine().GetModule() : nullptr;
        return module != nullptr && module->CompileGlobalVar("globals", declaration.c_str(), 0) >= 0;
    }

    template <class T> T* Find(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<T>(model.GetObjects(), id, false);
    }

    CMemMessageLog log;
    TessellarTest::CFakeTimerProvider timers;
    TessellarTest::CFakeInvoker invoker;
    Velto::AppEngine::CSkinModel model;
    Velto::AppEngine::CSkinParser parser;
    Velto::AppEngineAngelScript::CASAppScriptEngineFactory engines;
    std::unique_ptr<Velto::AppEngine::CSkinModelFactory> factory;
};

// A fuzz test's folder of its own, removed with it. The seed fed last is noted in its "last-seed",
// which a crash leaves behind with the seed that made it.
class CFuzzFolder
{
public:
    explicit CFuzzFolder(const std::string& name)
    {
        const std::string base = testing::TempDir();
        std::string pattern = base + (base.empty() || base.back() == '/' ? "" : "/") + "tessellar-" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_folder = pattern;
    }
    ~CFuzzFolder()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    CFuzzFolder(const CFuzzFolder&) = delete;
    CFuzzFolder& operator=(const CFuzzFolder&) = delete;

    bool IsReady() const { return !m_folder.empty(); }
    const std::filesystem::path& GetFolder() const { return m_folder; }
    void NoteSeed(std::uint32_t seed) const { std::ofstream(m_folder / "last-seed", std::ios::trunc) << seed << "\n"; }

private:
    std::filesystem::path m_folder;
};

// Feeds new seeds, one after the other, for `seconds` or until a test has failed, saying how far it
// came as `name`.
template <class FFeed> void FeedSeedsFor(const char* name, int seconds, const CFuzzFolder& folder, FFeed&& feed)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const auto first = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("%s: from seed %u; the last seed is kept in %s\n", name, first,
                (folder.GetFolder() / "last-seed").c_str());
    std::fflush(stdout);
    std::uint32_t seed = first;
    while (std::chrono::steady_clock::now() < end && !testing::Test::HasFailure())
    {
        feed(seed);
        if (++seed % 100 == 0)
        {
            std::printf("%s: %u seeds from %u\n", name, seed - first, first);
            std::fflush(stdout);
        }
    }
    std::printf("%s: %u seeds from %u, the process is alive\n", name, seed - first, first);
}

} // namespace ScriptingTest
