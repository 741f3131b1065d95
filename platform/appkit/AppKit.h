#pragma once

#include "platform/appkit/NSAlert.h"
#include "platform/appkit/NSButton.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSPopUpButton.h"
#include "platform/appkit/NSTextField.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSCursor.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSNotificationCenter.h"
#include "platform/appkit/NSThread.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
