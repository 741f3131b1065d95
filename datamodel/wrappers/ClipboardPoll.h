#pragma once

// Keeps a paste command's enabled parameter in step with the system clipboard. The clipboard has
// no change event, so while the poll is connected to the parameter it looks every 500 ms (and once
// at connection) whether the clipboard's content was replaced, and only then asks whether what it
// holds can be pasted: the parameter becomes 1 or 0 inside a gesture, so that links and controls
// see one complete change. A gesture already under way on the parameter is left to its owner.
//
//     CClipboardPoll poll(clipboard, timers, [&](const System::IClipboard&) { return CanPaste(); });
//     poll.Connect(&enabledParam);   // polls now, then every 500 ms
//     poll.Disconnect();             // stops the timer
//
// The paste action owns one and supplies the test of its object type; the clipboard, the timer
// provider and the parameter are borrowed and must outlive the connection.
//
// Threads: the GUI thread (the timer provider's); the clipboard is only read from it.

#include "core/Clipboard.h"
#include "core/Command.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObject.h"

#include <cstdint>
#include <functional>

namespace Velto::DataModel
{

class CClipboardPoll
{
public:
    static constexpr std::int32_t kPeriod = 500;
    using CanPaste = std::function<bool(const System::IClipboard&)>;

    CClipboardPoll(System::IClipboard& clipboard, System::ITimerProvider& timers, CanPaste canPaste);
    ~CClipboardPoll();

    CClipboardPoll(const CClipboardPoll&) = delete;
    CClipboardPoll& operator=(const CClipboardPoll&) = delete;

    // Follows the clipboard into `enabled` (null disconnects). A new connection polls at once, also
    // when the clipboard did not change since an earlier connection.
    void Connect(ICaptureParam* enabled);
    void Disconnect();
    bool IsConnected() const { return m_enabled != nullptr; }

    // One look at the clipboard: nothing while disconnected or while its content is the one last
    // seen; else remembers the change and sets the parameter.
    void Poll();

    // The timer's command, for tests and for owners that drive the poll themselves.
    Core::ICommand& GetPollCommand() { return m_pollCommand; }

private:
    System::IClipboard& m_clipboard;
    System::ITimerProvider& m_timers;
    CanPaste m_canPaste;
    ICaptureParam* m_enabled = nullptr;
    bool m_seen = false;
    int m_changeCount = 0;
    Core::TCommand<CClipboardPoll> m_pollCommand{this, &CClipboardPoll::Poll};
};

} // namespace Velto::DataModel
