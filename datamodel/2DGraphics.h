#pragma once

// Something that draws itself in two dimensions. The data model only keeps such objects (the
// picture of an action) and deletes the ones it owns; drawing, hit testing and sizing are the 2D
// graphics layer's, which extends this interface.

namespace Velto::Graphics
{

class I2DGraphics
{
public:
    virtual ~I2DGraphics() = default;
};

} // namespace Velto::Graphics
