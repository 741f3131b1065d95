#pragma once

// A layout leaf for the layout tests: its content has a given size, and it keeps where it was put.

#include "gui/LayoutCell.h"

namespace TessellarTest
{

class CSizedLeafCell : public Velto::Layout::CLayoutCell
{
public:
    explicit CSizedLeafCell(Velto::Core::C2DSize content = {}) : m_content(content) {}

    void RemoveAll() override {}
    void UpdateSize() override
    {
        if (!IsDirty())
            return;
        SetSize(m_content);
        ClearDirty();
    }
    void Place(const Velto::Core::C2DPoint& origin, const Velto::Core::C2DPoint& position) override
    {
        StorePlacement(origin, position);
    }
    void SetContent(Velto::Core::C2DSize content) { m_content = content; }

private:
    Velto::Core::C2DSize m_content;
};

} // namespace TessellarTest
