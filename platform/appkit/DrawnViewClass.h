#pragma once

// The run-time class of a view the stand-in draws itself (an alert's face, a tooltip): an NSView
// subclass registered on first use, made by `new View`, whose drawRect: is the view's Draw().
// Flipped and opaque ones say so, so that their owner lays them out from the top and paints
// nothing under them.

#include "platform/appkit/NSView.h"

template <class View>
Class DrawnViewClass(objc_class& viewClass, bool flippedAndOpaque)
{
    static const bool registered = [&viewClass, flippedAndOpaque]
    {
        viewClass.superclass = NSView::classObject();
        objc_registerBuiltInClass(&viewClass, [] { return static_cast<id>(new View()); });
        if (flippedAndOpaque)
        {
            class_addMethod(&viewClass, sel_registerName("isFlipped"),
                            objc_imp(+[](id, SEL) -> BOOL { return YES; }), "c@:");
            class_addMethod(&viewClass, sel_registerName("isOpaque"),
                            objc_imp(+[](id, SEL) -> BOOL { return YES; }), "c@:");
        }
        class_addMethod(&viewClass, sel_registerName("drawRect:"),
                        objc_imp(+[](id self, SEL, NSRect) { static_cast<View*>(self)->Draw(); }),
                        "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        return true;
    }();
    (void)registered;
    return &viewClass;
}
