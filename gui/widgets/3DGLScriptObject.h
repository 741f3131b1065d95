#pragma once

// A 3D object whose drawing is a command, in practice a skin script that calls the scripts'
// OpenGL module; it runs in the object's frame, recorded into the view's frame as a script's
// part, so that the renderer keeps what it changes from what the product draws after it. The
// command is borrowed: whoever owns it (the skin model) disconnects the object before deleting
// it, after which the object draws nothing.

#include "core/Command.h"
#include "datamodel/ControlInterfaces.h"
#include "gui/widgets/3DObjectBase.h"
#include "scripting/glrender/GLRecorder.h"

namespace Velto::GUI::OpenGL
{

class C3DGLScriptObject : public C3DObjectBase, public virtual Core::IDisconnect
{
public:
    // The command may be null.
    explicit C3DGLScriptObject(Core::ICommand* render) : m_render(render) {}
    ~C3DGLScriptObject() override = default;

    void Disconnect() override { m_render = nullptr; }
    Core::ICommand* GetRenderCommand() const { return m_render; }

protected:
    void Draw() override
    {
        if (m_render == nullptr)
            return;
        GLStream::GLRecordScriptBegin();
        m_render->Execute();
        GLStream::GLRecordScriptEnd();
    }

private:
    Core::ICommand* m_render; // borrowed
};

} // namespace Velto::GUI::OpenGL
