#pragma once

// Shared pieces of the scripting tests: a message log that answers its texts, and a skin model
// loaded from a MODEL text with the real AngelScript script engine.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinLoadingReports.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/FakeTimerProvider.h"
#include "core/MessageLog.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "scripting/ASAppScriptEngine.h"

#include <memory>
#include <string>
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

} // namespace ScriptingTest
