/*
 * Lets a test load a skin document and then inspect what came of it. CModelRig wraps the given
 * body in a MODEL element, runs it through a new factory and leaves the model's objects, the log
 * and the run counters open to the test. The actions and script commands created on the way hold
 * references to counters kept by the rig or by the recording engine, so runs can be counted
 * without holding the objects themselves. Scripts take part only if withScripts is set before
 * Load.
 */
#pragma once

// A skin model built from a MODEL text with a hand-driven timer provider and invoker, a counting
// custom action type ("Count") and a script engine that records what it is handed.

#include "appengine/factory/CustomActionFactory.h"
#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/AppScriptEngine.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/FakeTimerProvider.h"
#include "core/MessageLog.h"
#include "datamodel/wrappers/TypedObjectLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace SkinFactoryTest
{

using namespace Velto;
using namespace Velto::AppEngine;
using Velto::CoreUtilities::CMemMessageLog;

// Counts its runs; looks up nothing.
class CCountAction : public ICustomAction
{
public:
    // Holds the counter by reference, so the counter has to outlive the action.
    explicit CCountAction(int& runs) : m_runs(runs) {}
    Core::IMessageLog* SetContext(Core::IMessageLog* log) override { return log; }
    bool Connect(IAppModelConnect& model) override
    {
        // The result of the lookup is dropped and Connect still succeeds, so a name that cannot be
        // found does not make the action fail.
        if (!m_needs.empty())
            model.FindObject(m_needs.c_str());
        return true;
    }
    void Disconnect() override {}
    void Execute() override { ++m_runs; }
    std::string m_needs;

private:
    int& m_runs;
};

class CCountActionFactory : public ICustomActionFactory
{
public:
    // The optional second counter goes up when the factory is destroyed, which lets a test check
    // when and how often that happens.
    explicit CCountActionFactory(int& runs, int* deleted = nullptr) : m_runs(runs), m_deleted(deleted) {}
    ~CCountActionFactory() override
    {
        if (m_deleted != nullptr)
            ++*m_deleted;
    }
    void SetMessageLog(Core::IMessageLog*) override {}
    ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override
    {
        auto* action = new CCountAction(m_runs);
        // Without the attribute GetValue gives null, which must not be assigned to a std::string;
        // the name then stays empty and Connect skips the lookup.
        if (const char* needs = attributes.GetValue("needs"))
            action->m_needs = needs;
        return action;
    }

private:
    int& m_runs;
    int* m_deleted;
};

// Records what the factory hands it; script commands count their runs.
class CRecordingLoader : public IAppScriptEngine, public IScriptLoader
{
public:
    class CScriptCommand : public Core::ICommand
    {
    public:
        explicit CScriptCommand(int& runs) : m_runs(runs) {}
        void Execute() override { ++m_runs; }

    private:
        int& m_runs;
    };

    void Disconnect() override {}
    bool DeclareObjects(Runtime::IDynamicObjectsDictionary& objects) override
    {
        // The iterator belongs to this function, and the names are copied into strings so that the
        // record does not depend on the dictionary.
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.GetNames());
        for (names->GoToFirst(); !names->IsEnd(); names->GoToNext())
            declared.emplace_back(names->GetValue());
        return true;
    }
    bool BindObjects(Runtime::IDynamicObjectsDictionary&) override { return true; }
    // Engine and loader are the same object, so the loader is valid just as long as the engine is.
    IScriptLoader* GetScriptLoader() override { return this; }

    Core::ICommand* AddCommand(const char* statements, const char* ownerId, const char*, int) override
    {
        // Stored as owner and statements joined by a colon, with a dash for a null owner: owner ok
        // with run() gives ok:run(), and no owner gives -:run().
        commands.push_back(std::string(ownerId != nullptr ? ownerId : "-") + ":" + statements);
        // The command refers to this object's counter, so it must not be executed once the engine
        // is gone.
        return new CScriptCommand(scriptRuns);
    }
    bool AddScriptFile(const char* path, Core::IMessageLog*) override
    {
        files.push_back(path);
        return true;
    }
    bool AddScriptCode(const char* section, const char* code, Core::IMessageLog*) override
    {
        sections.push_back(std::string(section) + "=" + code);
        return true;
    }
    bool Build(Core::IMessageLog*) override
    {
        ++builds;
        return true;
    }

    std::vector<std::string> commands, files, sections, declared;
    int builds = 0;
    int scriptRuns = 0;
};

class CRecordingEngineFactory : public IAppScriptEngineFactory
{
public:
    IAppScriptEngine* CreateScriptEngine(ISkinModel&) override
    {
        // The engine goes to the caller; last merely points at the newest one, must not be deleted
        // through, and dangles once that engine is destroyed.
        last = new CRecordingLoader();
        return last;
    }
    CRecordingLoader* last = nullptr;
};

class CModelRig
{
public:
    CModelRig() : model(&timers, &invoker, &log), parser(&log) {}
    // Empties the model before the members go. The factory, the engines and the run counter are
    // declared after the model and would otherwise be destroyed while its objects could still
    // refer to them.
    ~CModelRig() { model.Clear(); }

    // One load of a MODEL document, with or without the pre-parse pass.
    bool Load(const std::string& body, bool preParse = true, const char* rootAttributes = "")
    {
        // Each load gets a new factory, but the rig itself clears neither the model nor the log
        // nor actionRuns, so a second load adds to what the first one left.
        factory = std::make_unique<CSkinModelFactory>(&log, &parser, &model, nullptr);
        factory->RegisterCustomActionFactory("Count", new CCountActionFactory(actionRuns), true);
        if (withScripts)
            factory->SetScriptEngineFactory(&engines);
        // Root attributes go inside the opening tag: a="1" with body <X/> gives <MODEL
        // a="1"><X/></MODEL>. The text is not escaped, so both parts must already be valid markup.
        const std::string text = std::string("<MODEL ") + rootAttributes + ">" + body + "</MODEL>";
        return factory->PreParseAndParseText(text.c_str(), preParse);
    }

    template <class T> T* Find(const char* id) { return FindTypedObject<T>(model.GetObjects(), id, false); }
    DataModel::ICaptureParam* Param(const char* id) { return Find<DataModel::ICaptureParam>(id); }
    DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Find<DataModel::IConstCaptureParam>(id);
    }

    bool Logged(const std::string& text) const
    {
        // The whole text has to match; a message that merely contains it does not count.
        for (int i = 0; i < log.GetEntryCount(); ++i)
            if (text == log.GetEntry(i)->GetText())
                return true;
        return false;
    }
    int CountLogged(const std::string& text) const
    {
        int count = 0;
        for (int i = 0; i < log.GetEntryCount(); ++i)
            count += text == log.GetEntry(i)->GetText() ? 1 : 0;
        return count;
    }
    std::vector<std::string> Messages(int severity) const
    {
        std::vector<std::string> texts;
        // Keeps the order of logging and takes only entries of exactly this severity, not more
        // serious ones.
        for (int i = 0; i < log.GetEntryCount(); ++i)
            if (log.GetEntry(i)->GetSeverity() == severity)
                texts.emplace_back(log.GetEntry(i)->GetText());
        return texts;
    }

    // The log, timers and invoker are declared before the model and parser that are given their
    // addresses, so they are built earlier and destroyed later. Keep this order when adding
    // members.
    CMemMessageLog log;
    TessellarTest::CFakeTimerProvider timers;
    TessellarTest::CFakeInvoker invoker;
    CSkinModel model;
    CSkinParser parser;
    CRecordingEngineFactory engines;
    // Read only inside Load, so changing it afterwards has no effect on a model that is already
    // loaded.
    bool withScripts = false;
    int actionRuns = 0;
    std::unique_ptr<CSkinModelFactory> factory;
};

} // namespace SkinFactoryTest
