#pragma once

// Where a collection and its items report what goes wrong: the log of the load that declared the
// collection while that load's model factory lives (the user sees it in the load report), else
// the message log of the model the collection belongs to.
//
// Items are built and counts change long after the load, when its log may be gone. The factory
// therefore hands out a shared cell holding its log and empties the cell when it is destroyed, so
// nothing ever writes to a log that no longer exists.
//
// Threads: the thread that drives the skin model.

#include <memory>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::AppEngine
{

class ISkinModel;

using CLoadLogCell = std::shared_ptr<Core::IMessageLog*>;

class CCollectionLog
{
public:
    CCollectionLog() = default;
    // The model is borrowed and must outlive this object (it owns the collection).
    CCollectionLog(CLoadLogCell loading, ISkinModel* model) : m_loading(std::move(loading)), m_model(model) {}

    // Null when neither log is available.
    Core::IMessageLog* Get() const;
    void Log(int severity, const char* text) const;

private:
    CLoadLogCell m_loading;
    ISkinModel* m_model = nullptr;
};

} // namespace Velto::AppEngine
