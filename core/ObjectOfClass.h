#pragma once

// Checked casts of Cocoa objects: a handle is used as an object of a class only after asking it.

class NSObject;
struct objc_class;

namespace Velto::GUI::OSXGUIUtils
{

// The object itself when it is not null and is of the class or one of its subclasses; else null.
NSObject* ObjectOfClass(NSObject* object, objc_class* aClass);

} // namespace Velto::GUI::OSXGUIUtils
