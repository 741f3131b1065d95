#pragma once

// The skin engine behind the plug-in framework's plug-in models. The framework holds its instance,
// shared and global models ("model.model", "shared.model" and "global.model" of the data folder)
// through its own small model interface; here those models are skin models read from documents
// whose root element is MODEL. A product hands one CPluginModelLoader to
// Audio::Plugin::SetSkinModelLoader when its bundle loads; without one a plug-in has no models.
//
// The instance model sees the plug-in: before its document is built, the plug-in's values are
// published into it as "dsp." objects (only those the document refers to), each a GUI-side copy
// behind a 50 ms timer proxy, the objects of the shared and global models appear under their
// models' names, and the PLUGIN_ variables describe the plug-in to the document.
//
// Threads: a model is made, loaded, used and deleted on the thread of the timer provider and
// invoker it was made with (the framework's model loop). The loader keeps no state.

#include "audio/plugin/SkinModel.h"

namespace Velto::Core
{
class ICommand;
class IMessageLog;
} // namespace Velto::Core

namespace Velto::Audio::Plugin
{
class IPluginGUIConnections;
}

namespace Velto::AppEngine
{

class CSkinModelFactory;
class ISkinModel;
class ISkinModelExposure;

class CPluginModelLoader final : public Audio::Plugin::ISkinModelLoader
{
public:
    // Starts the XML library on this thread (see the source).
    CPluginModelLoader();

    Audio::Plugin::ISkinModel* CreateModel(System::ITimerProvider& timers, System::IThreadInvoker& invoker) override;
    // Both refuse (false) a model this loader did not make.
    bool LoadModelFile(const char* path, Audio::Plugin::ISkinModel& model, Core::IMessageLog& log) override;
    bool LoadPluginModel(const char* path, Audio::Plugin::ISkinModel& model,
                         const Audio::Plugin::IPluginGUIConnections& connections, Core::IMessageLog& log,
                         Core::ICommand* stateChanged, Core::ICommand* stateModified,
                         Audio::Plugin::ISkinModel* sharedModel, Audio::Plugin::ISkinModel* globalModel) override;
};

// The skin model behind a model of CPluginModelLoader; null for null or any other model.
ISkinModel* GetSkinModel(Audio::Plugin::ISkinModel* model);

// Reads a model-only document into a model of the plug-in: exports the plug-in variables,
// pre-parses, publishes the plug-in objects the document refers to (listeners A and B on the
// changes of the writable ones), shares the objects of the two other models (either may be null)
// under their names, then builds the document. False when a pass failed; problems go to the log.
bool LoadPluginModel(const char* path, ISkinModel& model, const Audio::Plugin::IPluginGUIConnections& connections,
                     Core::IMessageLog& log, Core::ICommand* listenerA, Core::ICommand* listenerB,
                     ISkinModel* firstSharedModel, ISkinModel* secondSharedModel);

// Publishes into the model the GUI-side copies of the plug-in's values that the filter refers to
// (every one without a filter), all owned by the model:
//   "dsp.sample_rate", "dsp.max_block_size", "dsp.connected_inputs_count",
//   "dsp.connected_outputs_count", "dsp.input_busses_count", "dsp.output_busses_count";
//   "dsp.input<i>", "dsp.output<i>", "dsp.private_output<i>", "dsp.input_curve<i>",
//   "dsp.output_curve<i>", "dsp.input_string<i>", "dsp.output_string<i>", "dsp.input_surface<i>",
//   "dsp.output_surface<i>", "dsp.input_property<i>", "dsp.output_property<i>", each with its
//   "<id>.paused" switch.
// Listeners A and B follow the changes of the writable ones (A only for an input parameter of the
// trigger type). Parameter copies read their source at every tick when pollValues is set.
void PublishPluginObjects(const Audio::Plugin::IPluginGUIConnections& connections, ISkinModel& model,
                          const ISkinModelExposure* filter, Core::ICommand* listenerA, Core::ICommand* listenerB,
                          bool pollValues);
// The same, and with a MIDI controller in the record also "midi.last_message" (a GUI-side copy of
// the last control change, never filtered) with ".channel" and ".cc", and "midi.input<i>." and
// "midi.output<i>." with "channel", "cc", "min", "max", "enabled" for each CC setting that has a
// parameter of its side to be named after. Listeners A, B and C follow the writable input setting
// copies, A, B and D the output ones.
void PublishPluginObjects(const Audio::Plugin::IPluginGUIConnections& connections, ISkinModel& model,
                          const ISkinModelExposure* filter, Core::ICommand* listenerA, Core::ICommand* listenerB,
                          Core::ICommand* listenerC, Core::ICommand* listenerD, bool pollValues);

// Sets the PLUGIN_ variables (counts, names, data folders) in the factory's variables.
void ExportPluginVariables(const Audio::Plugin::IPluginGUIConnections& connections, CSkinModelFactory& factory);

} // namespace Velto::AppEngine
