#pragma once

// The window a skin's window element makes: its native look comes from style flags (EWindowStyle:
// close, minimize and maximize boxes, borderless, system menu, title bar, floating, resizable)
// rather than from a fixed kind. The element fills the flags from its attributes after
// construction and before the window is created; flags set later apply to the next native window.

#include <cstdint>

#include "gui/mac/Window.h"

namespace Velto::GUI
{

class CGenericWindow : public CWindow
{
public:
    std::uint32_t GetStyleFlags() const { return m_styleFlags; }
    void SetStyleFlags(std::uint32_t flags) { m_styleFlags = flags; }

protected:
    bool CreateWindow(NSWindow* parent) override;

private:
    std::uint32_t m_styleFlags = 0;
};

} // namespace Velto::GUI
