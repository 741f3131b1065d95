#pragma once

// The string multiple link: every target receives the sources' texts joined with a separator (none
// by default), in source order. A target that is also a source is written too. Without sources
// the targets receive an empty text.
//
// Threads: as every link, the thread on which its sources notify; no lock.

#include "core/CharString.h"
#include "datamodel/MultipleCaptureObjectLink.h"

namespace Velto::DataModel::Objects
{

class CMultipleCaptureStringLink : public TMultipleCaptureObjectLink<IConstCaptureString, ICaptureString>
{
public:
    CMultipleCaptureStringLink() = default;
    ~CMultipleCaptureStringLink() override;

    // Null means empty. When the text changes, refreshes when enabled and not triggerOnModify.
    void SetSeparator(const char* separator);
    const char* GetSeparator() const { return m_separator.GetString(); }

protected:
    void Update(IConstCaptureString* changed) override;

private:
    Core::CCharString m_separator;
    Core::CCharString m_text; // reused by Update
};

} // namespace Velto::DataModel::Objects
