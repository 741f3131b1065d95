#pragma once

// The plain native widget a program builds its own widget on: a plain view that the derived class
// draws (GetGraphics) and handles (its mouse, keyboard and widget-events targets) entirely through
// the widget's drawing and input routing. The skin host widget derives from it. Main thread only.

#include "gui/mac/Widget.h"

namespace Velto::GUI
{

class CCustomWidget : public CWidget
{
public:
    // The flag is kept for derived classes that pass it; it changes nothing on this platform.
    explicit CCustomWidget(bool flag);
    ~CCustomWidget() override;

    bool GetFlag() const { return m_flag; }

protected:
    // A plain view inside the parent's view; derived classes keep this.
    bool CreateNative(CWidget& parent) override;

private:
    bool m_flag;
};

} // namespace Velto::GUI
