/*
 * Gives a plug-in the host's name as UTF-16 in the plug-in's own 128-character buffer and refuses
 * a null one.
 */
#include "audio/vst3host/VST3HostApplication.h"

#include "audio/vst3host/VST3Text.h"

namespace Velto::Audio::VST3Host
{

Steinberg::tresult PLUGIN_API CVST3HostApplication::getName(Steinberg::Vst::String128 name)
{
    if (name == nullptr)
        return Steinberg::kInvalidArgument;
    UTF8ToUTF16(kVST3HostName, name, kString128Size);
    return Steinberg::kResultOk;
}

} // namespace Velto::Audio::VST3Host
