#pragma once

// What a loaded skin's user interface is made of, as the element handlers and the skin hosts see
// it. ISkinUI owns everything that elements create (windows, widgets, light widgets, top-level
// cells, table rows, font files, closing commands) and counts the captures of every control, so
// that the whole skin reports one gesture from the first control's capture to the last one's end.
// ISkinWidget is what the loader and the root element see of a skin host. ISkinWidgetOpenList
// collects the commands that create native widgets once their parent exists.
//
// Threads: GUI thread only; nothing here takes a lock.

#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::Core
{
class ICommand;
}

namespace Velto::DataModel
{
class IConstAction;
}

namespace Velto::Graphics
{
class I2DGraphics;
}

namespace Velto::GUI
{
class ILightWidget;
class IWidget;
class IWindow;
} // namespace Velto::GUI

namespace Velto::Layout
{
class ILayoutCell;
class ITableLayoutRow;
} // namespace Velto::Layout

namespace Velto::GUI
{
class CLightWidget;
}

namespace Velto::AppEngine
{

class ISkinModel;

// Commands keyed by the child they create (its IChildCreate side); run by the list's owner.
class ISkinWidgetOpenList
{
public:
    // Owns the command from the call on.
    virtual void AddOpenCommand(const void* key, Core::ICommand* command) = 0;
    // Deletes the first command of that key without running it; nothing when absent.
    virtual void RemoveOpenCommand(const void* key) = 0;
    // True for a list that goes away with its parse (the handler), false for a window's.
    virtual bool IsTransient() const = 0;
    virtual ~ISkinWidgetOpenList() = default;
};

class ISkinUI : public virtual Core::ICapture, public virtual Core::IDisconnect
{
public:
    ~ISkinUI() override = default;

    // Borrowed: taken over by the adding operations below (owned), except table rows, which
    // belong to their table and are only asked to leave it at release.
    // A font file registered under the path; the descriptor (owned; -1 for none) is the opened
    // file the path names, closed once the font is unregistered at release.
    virtual void AddFontFile(const char* path, int descriptor = -1) = 0;
    virtual void AddWindow(GUI::IWindow* window) = 0;
    virtual void AddWidget(GUI::IWidget* widget) = 0;
    virtual void AddLightWidget(GUI::CLightWidget* widget) = 0;
    virtual void AddLayoutCell(Layout::ILayoutCell* cell) = 0;
    virtual void AddTableRow(Layout::ITableLayoutRow* row) = 0;
    // Owned; run once when the skin is disconnected, then deleted.
    virtual void AddClosingCommand(Core::ICommand* command) = 0;
    // Follows the source's gestures; the source must outlive the skin's content or be removed.
    virtual void AddCapture(Core::IConstCapture& source) = 0;
    virtual void RemoveCapture(Core::IConstCapture& source) = 0;

    virtual int GetRefreshPriority() const = 0;
    virtual void SetRefreshPriority(int priority) = 0;

    virtual const ISkinModel& GetSkinModel() const = 0;
    virtual ISkinModel& GetSkinModel() = 0;
};

class ISkinWidget
{
public:
    virtual GUI::IWidget* GetWidget() = 0;
    virtual GUI::CLightWidget* GetLightWidget() = 0;
    virtual void SetAuthor(const char* text) = 0;
    virtual void SetComment(const char* text) = 0;
    virtual void SetName(const char* text) = 0;
    virtual void SetLanguageVersion(const char* text) = 0;
    virtual void SetSupportedLanguageVersion(const char* text) = 0;
    virtual void SetShowInfo(bool show) = 0;
    virtual void SetShowWarnings(bool show) = 0;
    virtual ISkinUI& GetSkinUI() = 0;
    virtual const ISkinUI& GetSkinUI() const = 0;
    virtual void SetRefreshPriority(int priority) = 0;
    virtual bool IsLoaded() const = 0;
    virtual Core::IEventProvider& GetLoadedEvent() = 0;
    // Owned from the call on.
    virtual void SetBackground(Graphics::I2DGraphics* graphics) = 0;
    virtual void SetSkinOpacity(double opacity) = 0;
    virtual double GetSkinOpacity() const = 0;
    // Null clears it.
    virtual void SetRightClickAction(const DataModel::IConstAction* action) = 0;
    virtual const DataModel::IConstAction* GetRightClickAction() const = 0;
    virtual ~ISkinWidget() = default;
};

} // namespace Velto::AppEngine
