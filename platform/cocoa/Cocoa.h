#pragma once

#include "platform/cocoa/NSApplication.h"
#include "platform/cocoa/NSPasteboard.h"
#include "platform/foundation/Foundation.h"
