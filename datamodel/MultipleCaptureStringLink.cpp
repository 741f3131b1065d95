/*
 * Joins the sources' texts into one reused buffer and hands the result to each target in turn; the
 * destructor and the separator setter tie this into the inherited link.
 */
#include "datamodel/MultipleCaptureStringLink.h"

#include "datamodel/StringInfo.h"

namespace Velto::DataModel::Objects
{

CMultipleCaptureStringLink::~CMultipleCaptureStringLink()
{
    // Done here because a base destructor could no longer dispatch to this class's Update.
    SetEnabled(false);
    RemoveAllSources();
}

void CMultipleCaptureStringLink::SetSeparator(const char* separator)
{
    if (m_separator == separator)
        return;
    m_separator.Assign(separator);
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureStringLink::Update(IConstCaptureString* /*changed*/)
{
    m_text.Clear(false);
    for (std::size_t i = 0; i < m_sources.size(); ++i)
    {
        // Goes before each source but the first: "a", "", "b" joined with "," give "a,,b".
        if (i > 0)
            m_text.AppendString(m_separator);
        m_text.Append(m_sources[i]->source->GetValue());
    }
    // The updating guard keeps m_text unchanged while the targets' listeners run.
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        m_targets[i].target->SetValue(m_text.GetString());
}

} // namespace Velto::DataModel::Objects
