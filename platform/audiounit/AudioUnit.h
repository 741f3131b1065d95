#pragma once

// Everything of the Audio Unit stand-in that hosting code uses.

#include "platform/audiounit/AUComponent.h"
#include "platform/audiounit/AudioUnitProperties.h"
#include "platform/audiounit/AudioUnitUtilities.h"
#include "platform/audiounit/CarbonEventLoop.h"
#include "platform/audiounit/Components.h"
#include "platform/audiounit/CoreAudioTypes.h"
#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"
#include "platform/audiounit/MIDIServices.h"
#include "platform/audiounit/MusicDevice.h"
