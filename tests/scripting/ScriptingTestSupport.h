#pragma once

// Shared pieces of the scripting tests: a message log that answers its texts, a skin model loaded
// from a MODEL text with the real AngelScript script engine, and what the tests of the script
// checker look at of the processes it starts.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/FakeTimerProvider.h"
#include "core/MessageLog.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "scripting/ASAppScriptEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

// A file of /proc as it reads now: empty when its process is gone, also while it is read.
inline std::string ReadProcFile(const std::string& path)
{
    std::string text;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return text;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(file);
    return text;
}

// The state letter of a process (R, S, Z...), or 0 once it is gone.
inline char ProcessState(int pid)
{
    const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
}

// How many processes run `sleep` with this argument (zombies left out), whatever namespace they
// run in: what a checker started, whatever it knows itself as.
inline int Sleepers(const std::string& argument)
{
    int found = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string line = ReadProcFile(entry.path().string() + "/cmdline");
        const char state = ProcessState(std::stoi(name));
        if (line.find(std::string("sleep") + '\0' + argument + '\0') != std::string::npos && state != 0 && state != 'Z')
            ++found;
    }
    return found;
}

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

} // namespace ScriptingTest
