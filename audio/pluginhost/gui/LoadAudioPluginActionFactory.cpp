/*
 * Turns the attributes of a skin element into a configured plug-in slot and registers the factory
 * that does so with a plug-in GUI. Creation copies the texts, applies the defaults and splits the
 * lists; if a skin factory was given, a generic editor path is then checked against the permitted
 * folders. The slot carries the outcome of that check in its attributes: either an absolute path
 * or the refused text, along with the folders its editor may read from. Registration passes raw
 * pointers to the GUI's own objects, so these must outlive the factory.
 */
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/parser/SkinFileRule.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/ui/BaseCustomAction.h"
#include "appengine/ui/SkinUI.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUILoader.h"
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"
#include "core/NamedAttributes.h"

namespace Velto::Audio::PluginHost
{

namespace
{

// Keeps the generic editor's skin path only where the skin being read may take a nested skin from,
// or where the product keeps its own skins; notes it for the report otherwise.
void ConfineGenericEditorSkin(CLoadAudioPluginAction::CAttributes& a, const AppEngine::CSkinParser* parser,
                              const Plugin::CAudioPluginSkinGUI* productSkins)
{
    // Collects the permitted folders from the parser, the product's skins and the current skin's
    // own folder. Either source may be null and then adds nothing.
    std::vector<std::string> folders;
    if (parser != nullptr)
        folders = parser->GetSkinFolders();
    if (productSkins != nullptr)
        for (const std::string& folder : productSkins->GetProductSkinFolders())
            folders.push_back(folder);
    const std::string skinFolder =
        parser != nullptr && parser->GetRootFolder() != nullptr ? parser->GetRootFolder() : "";
    if (!skinFolder.empty())
        folders.push_back(skinFolder);
    std::string path = AppEngine::NormalizeActionPath(a.genericEditorSkinPath);
    // A relative path is joined to the skin's folder and normalized again, so that ".." parts are
    // resolved before the folder check. With skin folder "/s/a", "gen/e.xml" becomes
    // "/s/a/gen/e.xml". Without a skin folder it stays relative and is refused below.
    if (!path.empty() && path[0] != '/' && !skinFolder.empty())
        path = AppEngine::NormalizeActionPath(skinFolder + "/" + path);
    // Stored even when the path is refused. GetPluginEditor confines its parser only when this
    // field is set, so a slot that never came through here gets no folder limits.
    a.genericEditorSkinFolders = folders;
    if (path.empty() || path[0] != '/' || !AppEngine::CSkinFileRule("", folders).Contains(path.c_str()))
    {
        // The text is kept as the skin wrote it, not in normalized form, so a report shows what
        // the author will find in the skin. The cleared path makes GetPluginEditor return null for
        // plug-ins without their own editor.
        a.refusedGenericEditorSkinPath = a.genericEditorSkinPath;
        a.genericEditorSkinPath.clear();
        return;
    }
    a.genericEditorSkinPath = path;
}

} // namespace

// Keeps empty pieces so that positions still match between parallel lists: "a;;b;" gives "a", "",
// "b" and "". Null and empty text both give an empty list.
std::vector<std::string> CLoadAudioPluginActionFactory::SplitList(const char* value)
{
    std::vector<std::string> pieces;
    if (value == nullptr || *value == '\0')
        return pieces;
    const std::string text = value;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(';', start);
        // The last piece has no ';' after it, so it runs to the end of the text. A trailing ';'
        // leaves start equal to the text's length, for which substr returns an empty string.
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

// Returns a newly allocated slot that the caller takes over. Nothing is looked up here: the ids
// are only stored as text.
AppEngine::ICustomAction* CLoadAudioPluginActionFactory::CreateCustomAction(
    const Containers::IConstNamedAttributes& attributes)
{
    auto* action = new CLoadAudioPluginAction(m_skinUICapture, m_stateChanged, m_preferences);
    CLoadAudioPluginAction::CAttributes& a = action->GetAttributes();
    auto text = [&attributes](const char* name, const char* fallback = nullptr)
    {
        const char* value = attributes.GetValue(name);
        // An attribute that is present but empty takes the fallback just as an absent one does.
        // Without a fallback, both become an empty string.
        if ((value == nullptr || *value == '\0') && fallback != nullptr)
            return std::string(fallback);
        return std::string(value != nullptr ? value : "");
    };
    a.pluginPropertyId = text("plugin_property_id");
    a.sampleRateParamId = text("sample_rate_param_id", kDefaultSampleRateId);
    a.maxBlockSizeParamId = text("max_block_size_param_id", kDefaultMaxBlockSizeId);
    a.pluginNameStringId = text("plugin_name_string_id");
    a.customNameStringId = text("plugin_custom_name_string_id");
    a.statusStringId = text("plugin_status_string_id");
    a.errorParamId = text("plugin_error_param_id");
    a.bypassParamId = text("plugin_bypass_param_id");
    a.showEditorParamId = text("plugin_show_editor_param_id");
    a.editorHPositionParamId = text("plugin_editor_h_position_param_id");
    a.editorVPositionParamId = text("plugin_editor_v_position_param_id");
    a.loadedParamId = text("plugin_loaded_param_id");
    a.trackUndoParamId = text("track_plugin_undo_param_id");
    a.vstPathStringId = text("vst_path_string_id");
    a.messageStringId = text("message_string_id");
    a.paramMappingPropertyId = text("param_mapping_property_id");
    a.midiRoutingPropertyId = text("midi_routing_property_id");
    a.displayPrefix = text("display_prefix");
    a.genericEditorSkinPath = text("generic_editor_skin_path");
    // Must come after the path is copied in, because the check rewrites or clears that same field.
    if (m_skinFactory != nullptr && !a.genericEditorSkinPath.empty())
        ConfineGenericEditorSkin(a, m_skinFactory->GetParser(), m_productSkins);
    a.mappingParamIds = SplitList(attributes.GetValue("mapping_parameters_ids"));
    a.mappingNameStringIds = SplitList(attributes.GetValue("mapping_parameters_names_strings_ids"));
    a.mappingEnabledParamIds = SplitList(attributes.GetValue("mapping_enabled_param_ids"));
    a.midiInputPorts = SplitList(attributes.GetValue("midi_input_ports"));
    a.midiOutputPorts = SplitList(attributes.GetValue("midi_output_ports"));
    return action;
}

bool RegisterLoadAudioPluginActionFactory(Plugin::CAudioPluginSkinGUI& gui, Core::ICommand* stateChangedCommand,
                                          Runtime::INamedObjectsFactory* preferences)
{
    AppEngine::ISkinUI& skinUI = gui.GetSkinWidget().GetSkinUI();
    // The old factory is removed first, so that the type name is free when the new one is
    // registered.
    gui.GetSkinWidget().GetLoader().GetHandler().GetModelFactory().UnregisterCustomActionFactory(
        CLoadAudioPluginActionFactory::kTypeName);
    return gui.RegisterCustomActionFactory(
        CLoadAudioPluginActionFactory::kTypeName,
        new CLoadAudioPluginActionFactory(&skinUI, stateChangedCommand, preferences,
                                          &gui.GetSkinWidget().GetLoader().GetHandler().GetModelFactory(), &gui),
        true);
}

} // namespace Velto::Audio::PluginHost
