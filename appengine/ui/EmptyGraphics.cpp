/*
 * Answers hit tests for an area without a picture: with hits on, a 10 x 5 size catches x 0 to 9
 * and y 0 to 4.
 */
#include "appengine/ui/EmptyGraphics.h"

namespace Velto::Graphics
{

bool C2DEmptyGraphics::HitTest(const Core::C2DPoint& point)
{
    if (!m_hit)
        return false;
    const Core::C2DSize size = GetSize();
    return point.GetX() >= 0 && point.GetX() < size.GetWidth() && point.GetY() >= 0 && point.GetY() < size.GetHeight();
}

} // namespace Velto::Graphics
