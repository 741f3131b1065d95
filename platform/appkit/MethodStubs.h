#pragma once

// Method bodies that several of the stand-in's classes register for selectors they answer without
// doing anything. Internal to the AppKit stand-in.

#include "platform/objc/Runtime.h"

namespace AppKitStandIn
{

inline BOOL AnswerYes(id, SEL)
{
    return YES;
}

inline void DoNothing(id, SEL) {}

} // namespace AppKitStandIn
