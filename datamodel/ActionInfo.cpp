/*
 * Texts go to the CObjectInfo base, while the picture and its flag go to the ownership holder, on
 * construction and on replacement.
 */
#include "datamodel/ActionInfo.h"

namespace Velto::DataModel
{

CActionInfo::CActionInfo(const char* name, const char* comment, const Graphics::I2DGraphics* graphics,
                         std::int32_t owned)
    : CObjectInfo(name, comment), m_graphics(graphics, owned)
{
}

void CActionInfo::SetGraphics(const Graphics::I2DGraphics* graphics, std::int32_t owned)
{
    m_graphics.Set(graphics, owned);
}

} // namespace Velto::DataModel
