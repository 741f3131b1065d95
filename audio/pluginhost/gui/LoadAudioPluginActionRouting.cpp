#include "audio/pluginhost/gui/LoadAudioPluginAction.h"

namespace Velto::Audio::PluginHost
{

// Rename, the audio I/O dialog, and the parameter mapping and MIDI routing submenus.

void CLoadAudioPluginAction::Rename() {}
void CLoadAudioPluginAction::EditAudioIO() {}
void CLoadAudioPluginAction::MapAllParams() {}
void CLoadAudioPluginAction::ToggleLearnMode() {}
void CLoadAudioPluginAction::ToggleParam(int) {}
void CLoadAudioPluginAction::ConnectMIDIInput(MIDIInSpec) {}
void CLoadAudioPluginAction::DisconnectMIDIInput(MIDIInSpec) {}
void CLoadAudioPluginAction::ConnectMIDIOutput(int) {}
void CLoadAudioPluginAction::DisconnectMIDIOutput(int) {}
void CLoadAudioPluginAction::AddParamsMapMenu(GUI::CPopupMenu&) {}
void CLoadAudioPluginAction::AddMIDIInputMenu(GUI::CPopupMenu&) {}
void CLoadAudioPluginAction::AddMIDIOutputMenu(GUI::CPopupMenu&) {}

} // namespace Velto::Audio::PluginHost
