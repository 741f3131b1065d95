#pragma once

// One curve plotted against another in 3D: point i takes its X from the X curve and its Y from
// the Y curve, each sampled at the i-th of n evenly spaced input positions, and its Z from the
// mean of the two input positions, so the line climbs as it is drawn. Under the line hangs a
// half-transparent ribbon down to the axis line through the two output axes' default points.

#include "core/Command.h"
#include "gui/widgets/3DObjectBase.h"
#include "gui/widgets/CurveViewer.h"

#include <array>
#include <cstdint>

namespace Velto::GUI::OpenGL
{

class C3DXYZCurves : public C3DObjectBase
{
public:
    // The curves are borrowed (see CCurveViewer).
    C3DXYZCurves(const DataModel::IConstCaptureCurve& x, const DataModel::IConstCaptureCurve& y);
    ~C3DXYZCurves() override;

    void SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void SetPositionsCount(int count);
    int GetPositionsCount() const { return m_positionsCount; }

    DataModel::Controls::CCurveViewer& GetXViewer() { return m_xViewer; }
    DataModel::Controls::CCurveViewer& GetYViewer() { return m_yViewer; }

    // A skin can ask for any count: a frame draws at most this many points.
    static constexpr int kMaxDrawnPositions = 65536;

protected:
    void Draw() override;

private:
    void OnViewerChanged() { Invalidate(); }

    DataModel::Controls::CCurveViewer m_xViewer;
    DataModel::Controls::CCurveViewer m_yViewer;
    std::array<std::uint8_t, 3> m_color{0, 0, 0};
    int m_positionsCount = 1024;
    Core::TCommand<C3DXYZCurves> m_viewerChanged{this, &C3DXYZCurves::OnViewerChanged};
};

} // namespace Velto::GUI::OpenGL
