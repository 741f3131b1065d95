#pragma once

// What a skin may hand to the desktop's opener, and when. A skin is a document from anywhere, and the
// opener starts whatever program the desktop associates with an item, so:
// - only while the user's own click, key or menu pick is handled (GUI::IsHandlingUserInput), never
//   from a timer, a model change or an event the skin raised itself;
// - once for each such gesture: its first ask is answered (opened, or refused and told), every
//   later one inside it is refused, so that a script that asks again and again inside one click
//   (a parameter it sets ten times, each change opening an item) opens one item at most;
// - only web and mail addresses and existing local files and folders (a path or a local file:
//   address), and never a program or a desktop launcher (an executable file, a desktop entry, or a
//   file a desktop runs by its name), which would run without the user being asked;
// - one opener at a time, never waited for on the GUI thread (CocoaStandIn::StartOpenCommand).
// Each refusal is logged (the hosting log: the host's, else the standard error stream) once per
// asker and reason, so that a skin asking again and again does not flood the log; but each pick of
// the user's that finds the opener busy is told, as only the user's input gets that far.
//
// Threads: GUI thread only; a failed opener is logged from the opener's own thread.

#include <string>

namespace Velto::AppEngine
{

enum class EOpenRefusal : unsigned
{
    kNone = 0,
    kNotUserInput = 1u << 0,
    kNotAccepted = 1u << 1,
    kLaunchable = 1u << 2,
    kBusy = 1u << 3,
    kGestureSpent = 1u << 4,
};

// Who asks to open items ("OpenUrl", "OpenDirectory", ...), and the refusals already logged for it.
struct COpenAsker
{
    explicit COpenAsker(std::string askerName) : name(std::move(askerName)) {}
    std::string name;
    unsigned logged = 0;
};

// Whether the item may be opened at all: an http, https or mailto address, or an existing local
// item (an absolute path or a local file: address) that is not launchable.
EOpenRefusal CheckOpenableItem(const std::string& item);

// Whether the local file under the path is one a desktop runs rather than shows: an executable
// file (by anyone), a desktop entry (by its name or its content, read as far as a desktop reads it)
// or a file of a kind desktops run by its name. Links are followed.
bool IsLaunchableFile(const std::string& path);

// The local path a file: address names (the host empty or "localhost", %-escapes decoded); empty
// when the text is not such an address.
std::string LocalPathOfFileAddress(const std::string& address);

// Logs the refusal for the asker unless it was logged for it before.
void LogOpenRefusal(COpenAsker& asker, const std::string& item, EOpenRefusal refusal);

// Takes what the user's gesture being handled allows: kNotUserInput outside one, kGestureSpent
// when it was taken before; kNone (and the gesture is spent) for its first ask.
EOpenRefusal TakeUserGesture();

// Checks the item and the opener in this order and starts the opener on the item (without waiting
// for it), or logs why not; for an ask that took the user's gesture. kNone when it was started.
EOpenRefusal StartOpenerOnItem(const std::string& item, COpenAsker& asker);

// Takes the user's gesture, then StartOpenerOnItem; logs why not. kNone when the opener was started.
EOpenRefusal OpenItemOnDesktop(const std::string& item, COpenAsker& asker);

} // namespace Velto::AppEngine
