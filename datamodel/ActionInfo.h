#pragma once

// The description of an action: the name and comment of every described object, plus an optional
// picture that menus and buttons show. The picture is owned or borrowed (TOwnership); changing it
// notifies nothing.
//
// Threads: GUI thread only.

#include "core/ObjectInfo.h"
#include "core/Ownership.h"
#include "datamodel/2DGraphics.h"

#include <cstdint>

namespace Velto::DataModel
{

class IConstActionInfo : public virtual IConstObjectInfo
{
public:
    // Null when the action has no picture.
    virtual const Graphics::I2DGraphics* GetGraphics() const = 0;
};

class IActionInfo : public virtual IConstActionInfo, public virtual IObjectInfo
{
public:
    // Deletes the current picture when it is owned and is not the new one; owned is 1 or 0.
    virtual void SetGraphics(const Graphics::I2DGraphics* graphics, std::int32_t owned) = 0;
};

class CActionInfo : public CObjectInfo, public virtual IActionInfo
{
public:
    // Texts are copied (null meaning empty).
    explicit CActionInfo(const char* name = nullptr, const char* comment = nullptr,
                         const Graphics::I2DGraphics* graphics = nullptr,
                         std::int32_t owned = Core::kBorrowed);
    CActionInfo(const CActionInfo&) = delete;
    CActionInfo& operator=(const CActionInfo&) = delete;
    ~CActionInfo() override = default;

    const Graphics::I2DGraphics* GetGraphics() const override { return m_graphics.GetObject(); }
    void SetGraphics(const Graphics::I2DGraphics* graphics, std::int32_t owned) override;

private:
    Core::TOwnership<const Graphics::I2DGraphics> m_graphics;
};

} // namespace Velto::DataModel
