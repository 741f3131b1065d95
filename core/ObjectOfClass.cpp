/*
 * Answers a checked cast by asking the object itself, with null tested before the call.
 */
#include "core/ObjectOfClass.h"

#include "platform/foundation/NSObject.h"

namespace Velto::GUI::OSXGUIUtils
{

NSObject* ObjectOfClass(NSObject* object, objc_class* aClass)
{
    return object != nullptr && object->isKindOfClass(aClass) ? object : nullptr;
}

} // namespace Velto::GUI::OSXGUIUtils
