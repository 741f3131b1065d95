#pragma once

// Stand-in for Foundation's standard folders. The Mac folders map onto this system's usual ones,
// under the home folder: the password database's, unless CFFIXED_USER_HOME names another, as it
// does for CoreFoundation ($HOME is not read):
//
//   user  NSLibraryDirectory            ~/.config          (so Library/Preferences is ~/.config/Preferences)
//   user  NSApplicationSupportDirectory ~/.local/share
//   user  NSCachesDirectory             ~/.cache
//   user  NSDocumentDirectory           ~/Documents
//   local NSLibraryDirectory            /usr/local/lib
//   local NSApplicationSupportDirectory /usr/local/share
//   local NSApplicationDirectory        /opt
//
// Other pairs name no folder. The folders are named, not created.

#include "platform/foundation/NSArray.h"
#include "platform/foundation/NSString.h"

typedef NSUInteger NSSearchPathDirectory;
enum : NSSearchPathDirectory
{
    NSApplicationDirectory = 1,
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14
};

typedef NSUInteger NSSearchPathDomainMask;
enum : NSSearchPathDomainMask
{
    NSUserDomainMask = 1,
    NSLocalDomainMask = 2,
    NSNetworkDomainMask = 4,
    NSSystemDomainMask = 8,
    NSAllDomainsMask = 0x0ffff
};

// Autoreleased list of NSString paths, user domain first; without expandTilde the user paths
// begin with "~". Empty when the home folder is unknown and no other domain names the folder.
NSArray* NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                             NSSearchPathDomainMask domainMask, bool expandTilde);
// Autoreleased; null when neither CFFIXED_USER_HOME nor the password database names it.
NSString* NSHomeDirectory();
// Autoreleased, with a trailing '/'.
NSString* NSTemporaryDirectory();
