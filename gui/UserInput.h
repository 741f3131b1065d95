#pragma once

// Whether the GUI thread is handling the user's own input: a click or a key that a window hands to
// its widgets, or a menu item the user picked, together with all that input runs before it returns
// (the actions, triggers and scripts of a skin it sets off). What a skin does by itself runs
// outside it: its timers and the work posted to the run loop are kept outside even when they run
// inside a click (a modal run the click started lets them run).
//
// A skin is a document from anywhere: what reaches outside the program on its behalf (the desktop's
// opener) asks for this span, so that a skin can open what its user asks for and nothing else.
//
// Threads: the span is per thread; only the GUI thread opens it.

namespace Velto::GUI
{

namespace Private
{
inline thread_local int t_userInputDepth = 0;
}

inline bool IsHandlingUserInput()
{
    return Private::t_userInputDepth > 0;
}

// Opened by whoever hands a click, a key or a menu pick to the widgets, for as long as that lasts.
class CUserInputScope
{
public:
    CUserInputScope() { ++Private::t_userInputDepth; }
    ~CUserInputScope() { --Private::t_userInputDepth; }
    CUserInputScope(const CUserInputScope&) = delete;
    CUserInputScope& operator=(const CUserInputScope&) = delete;
};

// Opened around what the run loop runs on its own (timers, posted work): none of it is the user's
// input, even inside a span the user's input opened.
class COutsideUserInputScope
{
public:
    COutsideUserInputScope() : m_saved(Private::t_userInputDepth) { Private::t_userInputDepth = 0; }
    ~COutsideUserInputScope() { Private::t_userInputDepth = m_saved; }
    COutsideUserInputScope(const COutsideUserInputScope&) = delete;
    COutsideUserInputScope& operator=(const COutsideUserInputScope&) = delete;

private:
    int m_saved;
};

} // namespace Velto::GUI
