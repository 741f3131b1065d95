#pragma once

// Grid lines of a 3D view along three parameter axes: three planes through the point of the
// parameters' default values, with lines at whole steps of each axis counted outwards from its
// default, one line per position of the axis (eleven for a continuous one). Nothing is drawn
// when any axis has a single position.

#include "core/Command.h"
#include "gui/widgets/3DObjectBase.h"
#include "gui/widgets/ParamViewerConfig.h"

#include <array>
#include <cstdint>

namespace Velto::GUI::OpenGL
{

class C3DGrid : public C3DObjectBase
{
public:
    // The descriptions are borrowed (see CParamViewerConfig).
    C3DGrid(const DataModel::Objects::IConstParamInfo& x, const DataModel::Objects::IConstParamInfo& y,
            const DataModel::Objects::IConstParamInfo& z);
    ~C3DGrid() override;

    void SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);

    DataModel::Controls::CParamViewerConfig& GetXConfig() { return m_x; }
    DataModel::Controls::CParamViewerConfig& GetYConfig() { return m_y; }
    DataModel::Controls::CParamViewerConfig& GetZConfig() { return m_z; }

protected:
    void Draw() override;

private:
    void OnConfigChanged() { Invalidate(); }

    DataModel::Controls::CParamViewerConfig m_x;
    DataModel::Controls::CParamViewerConfig m_y;
    DataModel::Controls::CParamViewerConfig m_z;
    std::array<std::uint8_t, 3> m_color{225, 225, 225};
    Core::TCommand<C3DGrid> m_configChanged{this, &C3DGrid::OnConfigChanged};
};

} // namespace Velto::GUI::OpenGL
