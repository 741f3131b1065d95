#include "audio/pluginhost/gui/LoadAudioPluginAction.h"

namespace Velto::Audio::PluginHost
{

// The slot menu and the commands it runs directly: loading, relocating and the slot clipboard.

void CLoadAudioPluginAction::Execute() {}
void CLoadAudioPluginAction::ToggleEditor() {}
void CLoadAudioPluginAction::CenterEditor() {}
void CLoadAudioPluginAction::ToggleBypass() {}
void CLoadAudioPluginAction::ToggleTrackUndo() {}
void CLoadAudioPluginAction::ShowEditorOrReportMissing(bool show, bool updateParameter) { ShowEditor(show, updateParameter); }
void CLoadAudioPluginAction::LoadVST() {}
void CLoadAudioPluginAction::LoadVST3() {}
void CLoadAudioPluginAction::LoadAU() {}
void CLoadAudioPluginAction::RelocateVST() {}
void CLoadAudioPluginAction::RelocateVST3() {}
void CLoadAudioPluginAction::Cut() {}
void CLoadAudioPluginAction::Copy() {}
void CLoadAudioPluginAction::Paste() {}
void CLoadAudioPluginAction::PasteWithMap() {}
void CLoadAudioPluginAction::Unload() {}

} // namespace Velto::Audio::PluginHost
