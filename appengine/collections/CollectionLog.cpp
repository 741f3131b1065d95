/*
 * Looks the log up again for each message, so an emptied cell takes effect at once.
 */
#include "appengine/collections/CollectionLog.h"

#include "appengine/model/SkinModel.h"
#include "core/MessageLog.h"

namespace Velto::AppEngine
{

Core::IMessageLog* CCollectionLog::Get() const
{
    // The cell itself is null in a default-constructed object.
    if (m_loading && *m_loading != nullptr)
        return *m_loading;
    return m_model != nullptr ? m_model->GetObjects().GetMessageLog() : nullptr;
}

void CCollectionLog::Log(int severity, const char* text) const
{
    // With neither log, the message is dropped silently.
    if (Core::IMessageLog* log = Get())
        log->Log(severity, text, 0);
}

} // namespace Velto::AppEngine
