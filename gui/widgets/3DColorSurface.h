#pragma once

// A surface drawn as a mesh of coloured quads over the X and Y position ranges of its viewer, each
// vertex at the surface's Z position and coloured along an HSV ramp from the low colour (Z 0) to
// the high colour (Z 1). The mesh has one vertex per X and Y position of the axes, 128 per axis
// for a continuous one. Every surface value is computed once per frame: the drawing walks the mesh
// one strip at a time and keeps only the previous column of values and colours, in two buffers
// that are reused from frame to frame.
//
// The draw style turns the quads into points or outlines; the OpenGL polygon mode is restored
// after the mesh, so nothing drawn later inherits it.

#include "core/Command.h"
#include "gui/widgets/3DObjectBase.h"
#include "gui/widgets/HSVGradient.h"
#include "gui/widgets/SurfaceViewer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Velto::GUI::OpenGL
{

class C3DColorSurface : public C3DObjectBase
{
public:
    // The surface is borrowed (see CSurfaceViewer).
    explicit C3DColorSurface(const DataModel::IConstCaptureSurface& surface);
    ~C3DColorSurface() override;

    void SetLowColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void SetHighColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void SetDrawStyle(E3DDrawStyle style);
    E3DDrawStyle GetDrawStyle() const { return m_drawStyle; }

    DataModel::Controls::CSurfaceViewer& GetSurfaceViewer() { return m_viewer; }

    // Surface values computed by the last Draw (for measurements).
    long GetEvaluationCount() const { return m_evaluations; }

protected:
    void Draw() override;

private:
    double ValueAt(double x, double y);

    DataModel::Controls::CSurfaceViewer m_viewer;
    std::array<std::uint8_t, 3> m_lowColor{0, 0, 0};
    std::array<std::uint8_t, 3> m_highColor{255, 255, 255};
    E3DDrawStyle m_drawStyle = k3DDrawSolid;
    DataModel::GUIWidgets::CHSVGradient m_gradient;
    std::vector<double> m_values;
    std::vector<std::array<double, 3>> m_colors;
    long m_evaluations = 0;
    Core::TCommand<C3DColorSurface> m_viewerChanged{this, &C3DColorSurface::OnViewerChanged};
    void OnViewerChanged() { Invalidate(); }
};

} // namespace Velto::GUI::OpenGL
