#pragma once

// Whether the GUI thread is handling the user's own input: a click or a key that a window hands to
// its widgets, or a menu item the user picked, together with all that input runs before it returns
// (the actions, triggers and scripts of a skin it sets off). What a skin does by itself runs
// outside it: its timers and the work posted to the run loop are kept outside even when they run
// inside a click (a modal run the click started lets them run).
//
// A skin is a document from anywhere: what reaches outside the program on its behalf (the desktop's
// opener) asks for this span, so that a skin can open what its user asks for and nothing else; and
// it takes the span's one gesture, so that a skin's script that asks again and again inside one
// click is granted one ask, not one for each.
//
// Threads: the span is per thread; only the GUI thread opens it.

namespace Velto::GUI
{

namespace Private
{
inline thread_local int t_userInputDepth = 0;
// Whether the gesture being handled has been taken.
inline thread_local bool t_userGestureTaken = false;
} // namespace Private

inline bool IsHandlingUserInput()
{
    return Private::t_userInputDepth > 0;
}

// Takes the gesture of the user's being handled for what it allows once (opening an item on the
// desktop): true the first time inside a gesture, false after it and outside one.
inline bool TakeUserGesture()
{
    if (!IsHandlingUserInput() || Private::t_userGestureTaken)
        return false;
    Private::t_userGestureTaken = true;
    return true;
}

// Opened by whoever hands a click, a key or a menu pick to the widgets, for as long as that lasts.
// Opened inside another, it is part of the same gesture.
class CUserInputScope
{
public:
    CUserInputScope()
    {
        if (Private::t_userInputDepth++ == 0)
            Private::t_userGestureTaken = false;
    }
    ~CUserInputScope() { --Private::t_userInputDepth; }
    CUserInputScope(const CUserInputScope&) = delete;
    CUserInputScope& operator=(const CUserInputScope&) = delete;
};

// Opened around what the run loop runs on its own (timers, posted work): none of it is the user's
// input, even inside a span the user's input opened. A gesture of the user's handled inside it (a
// click in a dialog a timer showed) is one of its own, and leaves the outer one as it was.
class COutsideUserInputScope
{
public:
    COutsideUserInputScope() : m_savedDepth(Private::t_userInputDepth), m_savedTaken(Private::t_userGestureTaken)
    {
        Private::t_userInputDepth = 0;
    }
    ~COutsideUserInputScope()
    {
        Private::t_userInputDepth = m_savedDepth;
        Private::t_userGestureTaken = m_savedTaken;
    }
    COutsideUserInputScope(const COutsideUserInputScope&) = delete;
    COutsideUserInputScope& operator=(const COutsideUserInputScope&) = delete;

private:
    int m_savedDepth;
    bool m_savedTaken;
};

} // namespace Velto::GUI
