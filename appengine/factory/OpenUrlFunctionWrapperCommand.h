#pragma once

// The command behind an "OpenUrl" function action: opens the URL that a string object of the model
// holds (read at each run) with the system's default handler. Only http, https, mailto and file
// addresses are opened, and only as OpenUrlGate.h allows (the user's own input, nothing
// launchable, one opener at a time); the opener runs on a thread of its own, so the GUI thread
// never waits for it, and gets the URL as one argument, never through a shell.
//
// The string object is borrowed; a disconnected command does nothing.
// Threads: connected, run and disconnected on the GUI thread.

#include "appengine/factory/OpenUrlGate.h"
#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::AppEngine
{

class COpenUrlFunctionWrapperCommand : public virtual Core::ICommand,
                                       public virtual Core::IDisconnect,
                                       public virtual Core::TIConnect<DataModel::IConstCaptureString>
{
public:
    COpenUrlFunctionWrapperCommand() = default;
    ~COpenUrlFunctionWrapperCommand() override = default;

    COpenUrlFunctionWrapperCommand(const COpenUrlFunctionWrapperCommand&) = delete;
    COpenUrlFunctionWrapperCommand& operator=(const COpenUrlFunctionWrapperCommand&) = delete;

    void Execute() override { Open(); }
    // True when an acceptable URL was handed to the opener (which finishes on its own thread); a
    // refusal is logged once per reason.
    bool Open();

    void Connect(DataModel::IConstCaptureString& url) override { m_url = &url; }
    void Disconnect() override { m_url = nullptr; }

    // Whether the text is an address this command may open: http, https, mailto or file, case
    // ignored in the scheme, no control characters.
    static bool IsAcceptedUrl(const char* url);

private:
    const DataModel::IConstCaptureString* m_url = nullptr;
    COpenAsker m_asker{"OpenUrl"};
};

} // namespace Velto::AppEngine
