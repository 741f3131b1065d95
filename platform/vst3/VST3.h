#pragma once

// All of our declaration of the VST 3 interfaces, in one include.

#include "platform/vst3/FUID.h"
#include "platform/vst3/FUnknown.h"
#include "platform/vst3/IAudioProcessor.h"
#include "platform/vst3/IBStream.h"
#include "platform/vst3/IComponent.h"
#include "platform/vst3/IEditController.h"
#include "platform/vst3/IEvents.h"
#include "platform/vst3/IHostApplication.h"
#include "platform/vst3/IMessage.h"
#include "platform/vst3/IMidiMapping.h"
#include "platform/vst3/IParameterChanges.h"
#include "platform/vst3/IPlugView.h"
#include "platform/vst3/IPluginFactory.h"
#include "platform/vst3/IUnitInfo.h"
#include "platform/vst3/VST3Module.h"
#include "platform/vst3/VST3Types.h"
#include "platform/vst3/VSTTypes.h"
