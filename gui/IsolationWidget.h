#pragma once

// The plainest concrete widget: a plain view with no drawn content and the default targets. It
// keeps a tree of our widgets apart from a native view owned by someone else (the host's view of
// the plug-in GUI): created straight inside that view, it is the only subview we add there, and
// deleting it takes away nothing else. Main thread only.

#include "gui/mac/Widget.h"

namespace Velto::GUI
{

class CIsolationWidget : public CWidget
{
public:
    CIsolationWidget() = default;
    ~CIsolationWidget() override = default;

protected:
    // Inside the parent's native view.
    bool CreateNative(CWidget& parent) override;
};

} // namespace Velto::GUI
