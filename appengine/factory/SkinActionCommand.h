#pragma once

// The command of a skin's action as the skin's model runs it: the inner command (a script, a
// custom action) runs with the skin marked busy (its timers and posted work wait for it, what it
// retires goes after it, a fault in it is the skin's), and an action started again while it runs,
// which only a chain of actions leading back to it does, is refused with a reason instead of
// recursing until the stack ends.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/Ownership.h"

#include <string>

namespace Velto::AppEngine
{

class ISkinModel;

class CSkinActionCommand final : public Core::ICommand
{
public:
    // The model owns the action and outlives it; `place` is where the skin declared it
    // ("file(line)"). The inner command is deleted with this one when owned.
    CSkinActionCommand(ISkinModel& model, std::string id, std::string place, Core::ICommand* inner,
                       std::int32_t owned);
    ~CSkinActionCommand() override;
    CSkinActionCommand(const CSkinActionCommand&) = delete;
    CSkinActionCommand& operator=(const CSkinActionCommand&) = delete;

    void Execute() override;
    Core::ICommand* GetInner() const { return m_inner.GetObject(); }

private:
    ISkinModel& m_model;
    std::string m_id;
    std::string m_place;
    Core::TOwnership<Core::ICommand> m_inner;
    bool m_running = false;
    bool m_reported = false;
};

} // namespace Velto::AppEngine
