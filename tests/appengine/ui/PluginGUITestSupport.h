/*
 * Replaces the surroundings of a plug-in GUI with objects a test can steer and inspect, so that no
 * person has to answer a dialog. Settings and skin folders come from in-memory objects, filled
 * through public fields or the constructor. Alerts and file dialogs go to static hooks that a
 * CRecordedUser installs while it lives, so it has to exist before the GUI under test raises one.
 */
#pragma once

// What the plug-in GUI tests share: default settings and data folders of their own, the alerts
// and file dialogs answered and recorded, and a host window with a plain content widget.

#include "HeadlessSkinScene.h"
#include "SkinUITestSupport.h"
#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TessellarTest
{

// Copies the text with its terminator into an array from new[], which the caller takes over and
// releases with delete[]. An empty string still yields a one-byte array, not null.
inline char* NewText(const std::string& text)
{
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// The global skin, the factory default skin and how often the settings were saved.
class CTestDefaultSettings final : public Velto::Audio::Plugin::IAudioPluginDefaultSettings
{
public:
    bool Load() override { return true; }
    bool Save() override
    {
        // Counts the attempt whatever the result, so a save made to fail through saveSucceeds is
        // counted too.
        ++saves;
        return saveSucceeds;
    }
    // A null path clears the global skin; std::string must not be assigned from a null pointer.
    void SetSkinFile(const char* path) override { globalSkin = path != nullptr ? path : ""; }
    void SetInputCCSettings(const Velto::Containers::IConstVector<Velto::Audio::Plugin::IMIDICCSetting>&) override {}
    void SetOutputCCSettings(const Velto::Containers::IConstVector<Velto::Audio::Plugin::IMIDICCSetting>&) override {}
    void SetOutputRefreshRate(double) override {}
    void SetProgramChangeChannel(int channel) override { programChannel = channel; }
    // Each call hands out a fresh copy, so text fetched earlier stays as it was when globalSkin
    // changes.
    void GetSkinFile(char*& out) override { out = NewText(globalSkin); }
    void GetInputCCSettings(Velto::Containers::IVector<Velto::Audio::Plugin::IMIDICCSetting>&) override {}
    void GetOutputCCSettings(Velto::Containers::IVector<Velto::Audio::Plugin::IMIDICCSetting>&) override {}
    double GetOutputRefreshRate() const override { return 50.0; }
    int GetProgramChangeChannel() const override { return programChannel; }
    void GetDefaultSkinFile(char*& out) override { out = NewText(defaultSkin); }
    void ResetInputCCSettings(Velto::Containers::IVector<Velto::Audio::Plugin::IMIDICCSetting>&) override {}
    void ResetOutputCCSettings(Velto::Containers::IVector<Velto::Audio::Plugin::IMIDICCSetting>&) override {}
    double GetDefaultOutputRefreshRate() const override { return 50.0; }
    // The four event getters return the same provider, so a handler attached through one also
    // hears what is raised for the others. No method of this class raises it; a test that needs a
    // notification raises `event` itself.
    Velto::Core::IEventProvider& GetInputCCSettingsChangedEvent() override { return event; }
    Velto::Core::IEventProvider& GetOutputCCSettingsChangedEvent() override { return event; }
    Velto::Core::IEventProvider& GetSettingsChangedEvent() override { return event; }
    Velto::Core::IEventProvider& GetOutputRefreshRateChangedEvent() override { return event; }

    std::string globalSkin;
    // No setter reaches this one; a test assigns it directly.
    std::string defaultSkin;
    int programChannel = -1;
    int saves = 0;
    bool saveSucceeds = true;
    Velto::Core::CEventProvider event;
};

// The two skin folders of one installation.
class CTestDataPath final : public Velto::Audio::Plugin::IAudioPluginDataPath
{
public:
    // The strings are not changed after construction, so pointers from the two skin folder getters
    // stay valid while this object lives.
    CTestDataPath(std::string factory, std::string user) : m_factory(std::move(factory)), m_user(std::move(user)) {}
    const char* GetModelFilePath() const override { return ""; }
    const char* GetSharedModelFilePath() const override { return ""; }
    const char* GetGlobalModelFilePath() const override { return ""; }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return ""; }
    const char* GetAboutSkinFilePath() const override { return ""; }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetFactoryPresetsFolder() const override { return ""; }
    const char* GetFactorySkinsFolder() const override { return m_factory.c_str(); }
    const char* GetLegalFolder() const override { return ""; }
    const char* GetPreferencesFolder() const override { return ""; }
    const char* GetUserDataFolder() const override { return ""; }
    const char* GetUserPresetsFolder() const override { return ""; }
    const char* GetUserSkinsFolder() const override { return m_user.c_str(); }

private:
    std::string m_factory;
    std::string m_user;
};

// Every alert as "title: text", and every file dialog's title; dialogs answer `chosen` (empty:
// Cancel).
struct CRecordedUser
{
    // Both hooks capture this object's address, so it must not be copied or moved while they are
    // installed. Use one at a time: the destructor clears the hooks whoever set them.
    CRecordedUser()
    {
        NSAlert::standInSetResponder(
            [this](NSAlert& alert)
            {
                alerts.push_back(alert.messageText() + ": " + alert.informativeText());
                return static_cast<NSInteger>(NSAlertFirstButtonReturn);
            });
        NSSavePanel::standInSetAnswerHook(
            [this](const NSSavePanel::Request& request)
            {
                dialogs.push_back(request.title);
                NSSavePanel::Answer answer;
                // One dialog uses the answer up: ok and path are taken before chosen is cleared.
                // With chosen set to "a.xml" the first dialog returns that path, and the next is
                // cancelled unless the test sets it again.
                answer.ok = !chosen.empty();
                answer.path = chosen;
                chosen.clear();
                return answer;
            });
    }
    ~CRecordedUser()
    {
        NSAlert::standInSetResponder(nullptr);
        NSSavePanel::standInSetAnswerHook(nullptr);
    }
    std::vector<std::string> alerts;
    std::vector<std::string> dialogs;
    std::string chosen;
};

// Creates the missing folders first, as opening a stream does not, and replaces what an existing
// file held. The temporary stream closes at the end of its statement, so the file is written
// before its path is returned.
inline std::string WriteTestSkin(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path.string();
}

// A host window with a content widget to open a GUI in.
struct CHostWindow : CHeadlessHostWindow
{
    // The default content height of 160 makes a window 182 high, as the base adds 22 for the title
    // bar.
    explicit CHostWindow(int width = 200, int height = 160) : CHeadlessHostWindow(width, height) {}
};

} // namespace TessellarTest
