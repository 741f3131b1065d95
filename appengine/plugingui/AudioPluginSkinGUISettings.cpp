// The two settings forms of the skin GUI: the current preset's (CC assignments of the controls,
// the MIDI default flags and the preset's skin) and the global one (the default settings).

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/plugingui/SkinGUIText.h"
#include "appengine/plugingui/PluginSettingsDialog.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "audio/plugin/MIDICCSettingsCopy.h"
#include "audio/plugin/MIDIController.h"
#include "datamodel/CaptureText.h"
#include "datamodel/Value.h"
#include "gui/mac/WidgetAdapter.h"
#include "serialization/MemDataObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Velto::Audio::Plugin
{

namespace
{

// A working copy of CC assignments, stored by value, that a settings form edits.
class CCCSettingsCopy final : public Containers::IVector<IMIDICCSetting>
{
public:
    // Makes a list of fixed length with default entries, for callers that fill it afterwards.
    explicit CCCSettingsCopy(int count)
    {
        for (int i = 0; i < count; ++i)
            m_items.push_back(std::make_unique<CMIDICCSetting>());
    }
    // Copies entry by entry, so edits in the form stay away from the source until the caller
    // writes them back after Ok.
    explicit CCCSettingsCopy(const Containers::IConstVector<IMIDICCSetting>& source)
    {
        for (int i = 0; i < source.GetCount(); ++i)
            m_items.push_back(std::make_unique<CMIDICCSetting>(source.GetAt(i)));
    }
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    // The index is not checked; it must lie between 0 and GetCount() - 1.
    const IMIDICCSetting& GetAt(int index) const override { return *m_items[static_cast<std::size_t>(index)]; }
    IMIDICCSetting& GetAt(int index) override { return *m_items[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::unique_ptr<CMIDICCSetting>> m_items;
};

// A product named "Echo" and the form "Global Settings" give "Echo Global Settings". Without a
// product or a name, the form's title stands alone.
std::string ProductTitle(const DSP::IConstFilterProductInfo* product, const char* form)
{
    if (product == nullptr || product->GetName() == nullptr)
        return form;
    return std::string(product->GetName()) + " " + form;
}

// Opens the form over the skin widget, centred, on its remembered tab (or the one asked for), and
// keeps what it writes of itself when it closes, Ok or not.
bool RunSettingsDialog(CPluginSettingsDialog& dialog, GUI::IWidget& parent, const std::string& title,
                       std::shared_ptr<Serialization::CMemDataObject>& state, int tab)
{
    // The first opening starts from an empty object. It is stored through the reference, so the
    // caller's member keeps it for the next opening.
    if (state == nullptr)
        state = std::make_shared<Serialization::CMemDataObject>();
    // Hidden until it has its title, position and tab, so the user does not see the window jump.
    dialog.SetVisible(false);
    // A form that cannot be created looks like a cancelled one to the callers, so nothing is
    // applied.
    if (!dialog.Create(parent))
        return false;
    dialog.SetTitle(title.c_str());
    GUI::CenterWindowOverOwner(dialog);
    dialog.DeSerializeFrom(*state);
    // Comes after the stored form state is read, so a tab that is asked for wins over the
    // remembered one.
    dialog.SelectTab(tab);
    dialog.SetVisible(true);
    const bool ok = dialog.ShowModal();
    // Emptied first, so the new form state replaces the old instead of being added to it.
    state->Clear();
    dialog.SerializeTo(*state);
    return ok;
}

} // namespace

// Lets the form edit copies of the preset's settings and applies them after Ok in one go: CC
// assignments, default flags, then the skin. Cancel leaves the preset untouched. Needs a
// controller, while the two flags and the default settings may be missing.
void CAudioPluginSkinGUI::ShowPresetSettings(int tab)
{
    IMIDIController* controller = m_connections.GetMIDIController();
    if (controller == nullptr)
        return;
    Core::TIValue<bool>* inputDefault = m_connections.GetMIDIInputDefault();
    Core::TIValue<bool>* outputDefault = m_connections.GetMIDIOutputDefault();

    CCCSettingsCopy inputs(controller->GetInputCCSettings());
    CCCSettingsCopy outputs(controller->GetOutputCCSettings());
    // A missing flag counts as "not global".
    Core::TValue<bool> useGlobalInputs(inputDefault != nullptr && inputDefault->GetValue());
    Core::TValue<bool> useGlobalOutputs(outputDefault != nullptr && outputDefault->GetValue());
    Core::TValue<bool> useGlobalSkin(m_useGlobalSkin);
    DataModel::CCaptureText skinPath(GetSkinFile());
    CConstMIDICCMessageTimerProxy lastMessage(controller->GetLastCCMessage(), m_container.GetTimerProvider());
    const TControlParamsView<DataModel::ICaptureParam> inputParams(m_connections.GetInputParams());
    const TControlParamsView<DataModel::IConstCaptureParam> outputParams(m_connections.GetOutputParams());

    bool ok = false;
    {
        // The null stands where the global form passes the refresh rate, which is not part of a
        // preset.
        CPluginSettingsDialog dialog(lastMessage, skinPath, inputParams, inputs, outputParams, outputs, nullptr,
                                     &useGlobalSkin, &useGlobalInputs, &useGlobalOutputs);
        ok = RunSettingsDialog(dialog, m_skin, ProductTitle(m_connections.GetProductInfo(), "Current Preset Settings"),
                               m_presetSettingsState, tab);
    }
    if (!ok)
        return;

    IAudioPluginDefaultSettings* defaults = m_connections.GetDefaultSettings();
    // With the global choice set, the stored defaults go to the controller and the edits made in
    // the form for that side are dropped. Without default settings the edited copies are used even
    // then. Inputs and outputs are decided separately.
    if (useGlobalInputs.GetValue() && defaults != nullptr)
        defaults->GetInputCCSettings(controller->GetInputCCSettings());
    else
        CopyMIDICCSettings(inputs, controller->GetInputCCSettings());
    if (useGlobalOutputs.GetValue() && defaults != nullptr)
        defaults->GetOutputCCSettings(controller->GetOutputCCSettings());
    else
        CopyMIDICCSettings(outputs, controller->GetOutputCCSettings());
    if (inputDefault != nullptr)
        inputDefault->SetValue(useGlobalInputs.GetValue());
    if (outputDefault != nullptr)
        outputDefault->SetValue(useGlobalOutputs.GetValue());

    bool reload = false;
    {
        // The lock covers the choice of the file and the change of both members, so they are seen
        // to change together. It ends before the skin is loaded, so it is not held during that
        // work.
        Core::CAutoLock lock(m_lock);
        m_useGlobalSkin = useGlobalSkin.GetValue();
        const std::string wanted = m_useGlobalSkin ? GlobalSkinFile() : Text(skinPath.GetValue());
        // An unchanged file is not loaded again, so a change of CC assignments alone does not
        // rebuild the skin.
        if (wanted != Text(m_skinFile.GetString()) && m_skin.IsCreated())
        {
            m_skinFile = wanted.c_str();
            reload = true;
        }
    }
    if (reload)
        LoadSkinWithFallbacks();
    // Ok always marks the preset: the form may have changed what the state holds.
    SetPresetModified(true);
    // Taken after the assignments, flags and skin are all in place, so one undo step covers
    // everything the form changed.
    RequestHistorySnapshot();
    m_stateChanged.Notify();
}

// Edits the default settings, again through copies. The plug-in's own state is touched only if the
// new global skin has to be loaded.
void CAudioPluginSkinGUI::ShowGlobalSettings()
{
    IAudioPluginDefaultSettings* defaults = m_connections.GetDefaultSettings();
    IMIDIController* controller = m_connections.GetMIDIController();
    if (defaults == nullptr || controller == nullptr)
        return;
    const TControlParamsView<DataModel::ICaptureParam> inputParams(m_connections.GetInputParams());
    const TControlParamsView<DataModel::IConstCaptureParam> outputParams(m_connections.GetOutputParams());
    // One entry per control, whatever the stored settings hold; the rest keep their defaults.
    CCCSettingsCopy inputs(inputParams.GetCount());
    // Fills the prepared copies in place. The form then has a line for each control even if
    // nothing was stored for it.
    defaults->GetInputCCSettings(inputs);
    CCCSettingsCopy outputs(outputParams.GetCount());
    defaults->GetOutputCCSettings(outputs);
    Core::TValue<double> refreshRate(defaults->GetOutputRefreshRate());
    DataModel::CCaptureText skinPath(GlobalSkinFile().c_str());
    CConstMIDICCMessageTimerProxy lastMessage(controller->GetLastCCMessage(), m_container.GetTimerProvider());

    bool ok = false;
    {
        // The three nulls stand where the preset form passes its "use global" choices, which mean
        // nothing for the global settings themselves.
        CPluginSettingsDialog dialog(lastMessage, skinPath, inputParams, inputs, outputParams, outputs, &refreshRate,
                                     nullptr, nullptr, nullptr);
        // Asks for no particular tab, so the form opens on the one it remembers. Its state is kept
        // apart from that of the preset form.
        ok = RunSettingsDialog(dialog, m_skin, ProductTitle(m_connections.GetProductInfo(), "Global Settings"),
                               m_globalSettingsState, -1);
    }
    if (!ok)
        return;

    // These calls change the settings in use; Save below stores them. If storing fails, the new
    // values are not taken back.
    defaults->SetInputCCSettings(inputs);
    defaults->SetOutputCCSettings(outputs);
    defaults->SetSkinFile(skinPath.GetValue());
    defaults->SetOutputRefreshRate(refreshRate.GetValue());
    // The user must learn that the new global settings will not be there next time.
    if (!defaults->Save())
        ShowMessage(kGlobalSettingsNotSavedMessage, "Error", true);

    bool reload = false;
    {
        Core::CAutoLock lock(m_lock);
        const std::string global = Text(skinPath.GetValue());
        // A preset with a skin of its own keeps it, whatever global skin was chosen. Only one that
        // follows the global skin is switched, and only if the file differs from the loaded one.
        if (m_useGlobalSkin && global != Text(m_skinFile.GetString()) && m_skin.IsCreated())
        {
            m_skinFile = global.c_str();
            reload = true;
        }
    }
    // Without a new skin the preset is as it was, so it is neither marked as modified nor recorded
    // in the history.
    if (!reload)
        return;
    // Runs after the lock is released, as in the preset form, and before the snapshot, so that the
    // recorded state includes the new skin.
    LoadSkinWithFallbacks();
    SetPresetModified(true);
    RequestHistorySnapshot();
}

} // namespace Velto::Audio::Plugin
