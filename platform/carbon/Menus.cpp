/*
 * Runs pop-up menus by sending messages to a definition callback held in each menu, which does the
 * sizing, placing, drawing and hit testing. PopUpMenuSelect is the centre: it sends the place and
 * draw messages, then alternates find and highlight messages while the mouse is held, and packs
 * the final hit into its result. Screen size comes from the input overrides on each use, while the
 * port, frame and delay ticks are left in the call record. The inserted menus, system font values
 * and gray region are process-wide state without a lock.
 */
#include "platform/carbon/Menus.h"

#include <map>

#include "platform/carbon/CallRecord.h"
#include "platform/carbon/InputOverrides.h"
#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacMouse.h"

struct OpaqueMenuRef
{
    MenuDefProcPtr definition;
    MenuID id;
    std::map<MenuItemIndex, std::uintptr_t> refCons;
    SInt16 width = 0;
    SInt16 height = 0;
};

namespace
{

int ScreenWidth()
{
    return CarbonStandIn::GetInputOverrides().screenWidth;
}

int ScreenHeight()
{
    return CarbonStandIn::GetInputOverrides().screenHeight;
}

// Holds pointers without owning them, one per ID: inserting a second menu with the same ID
// replaces the first.
std::map<MenuID, MenuRef> g_inserted;
SInt16 g_sysFontFamily = 0;
SInt16 g_sysFontSize = 12;
RgnHandle g_grayRegion = nullptr;

} // namespace

extern "C"
{

    OSStatus CreateCustomMenu(MenuDefProcPtr definition, MenuID id, MenuAttributes, MenuRef* menu)
    {
        if (definition == nullptr || menu == nullptr)
        {
            return paramErr;
        }
        *menu = new OpaqueMenuRef{definition, id, {}, 0, 0};
        return noErr;
    }

    void DisposeMenu(MenuRef menu)
    {
        if (menu == nullptr)
        {
            return;
        }
        // The pointer is compared as well as the ID, because another menu with the same ID may
        // have taken the entry and must stay inserted.
        if (auto found = g_inserted.find(menu->id); found != g_inserted.end() && found->second == menu)
        {
            g_inserted.erase(found);
        }
        delete menu;
    }

    MenuID GetMenuID(MenuRef menu)
    {
        return menu != nullptr ? menu->id : MenuID{0};
    }

    OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, std::uintptr_t refCon)
    {
        if (menu == nullptr)
        {
            return paramErr;
        }
        menu->refCons[item] = refCon;
        return noErr;
    }

    OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, std::uintptr_t* refCon)
    {
        if (menu == nullptr || refCon == nullptr)
        {
            return paramErr;
        }
        const auto found = menu->refCons.find(item);
        *refCon = found != menu->refCons.end() ? found->second : 0;
        return noErr;
    }

    void InsertMenu(MenuRef menu, MenuID)
    {
        if (menu != nullptr)
        {
            g_inserted[menu->id] = menu;
        }
    }

    void DeleteMenu(MenuID id)
    {
        g_inserted.erase(id);
    }

    void CalcMenuSize(MenuRef menu)
    {
        if (menu == nullptr)
        {
            return;
        }
        // The rectangle and item are discarded, so a new size is kept only if the definition calls
        // SetMenuWidth and SetMenuHeight itself.
        Rect unused{};
        SInt16 item = 0;
        menu->definition(kMenuSizeMsg, menu, &unused, Point{}, &item);
    }

    void SetMenuWidth(MenuRef menu, SInt16 width)
    {
        if (menu != nullptr)
        {
            menu->width = width;
        }
    }

    void SetMenuHeight(MenuRef menu, SInt16 height)
    {
        if (menu != nullptr)
        {
            menu->height = height;
        }
    }

    SInt16 GetMenuWidth(MenuRef menu)
    {
        return menu != nullptr ? menu->width : SInt16{0};
    }

    SInt16 GetMenuHeight(MenuRef menu)
    {
        return menu != nullptr ? menu->height : SInt16{0};
    }

    SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem)
    {
        if (menu == nullptr)
        {
            return 0;
        }
        GrafPtr saved;
        GetPort(&saved);
        CarbonStandIn::CallRecord& record = CarbonStandIn::GetCallRecord();
        // The port outlives the call that made it, so its drawing stays available through the
        // record until the next pop-up replaces it.
        if (record.menuPort != nullptr)
        {
            CarbonStandIn::DisposeOffscreenPort(record.menuPort);
        }
        record.menuPort = CarbonStandIn::NewOffscreenPort(ScreenWidth(), ScreenHeight());
        SetPort(record.menuPort);

        // The definition gets the pop-up point with its coordinates exchanged, as it always has.
        Rect frame{};
        SInt16 item = popUpItem;
        menu->definition(kMenuPopUpMsg, menu, &frame, Point{left, top}, &item);
        // Recorded after placement and before drawing, so later changes the definition makes to
        // the frame are not recorded.
        record.menuFrame = frame;
        menu->definition(kMenuDrawMsg, menu, &frame, Point{}, &item);

        SInt16 current = 0;
        while (StillDown())
        {
            Point mouse;
            GetMouse(&mouse);
            // Reset on each pass, so a definition that writes nothing means no entry.
            SInt16 found = 0;
            menu->definition(kMenuFindItemMsg, menu, &frame, mouse, &found);
            HiliteMenuItemData hilite{static_cast<MenuItemIndex>(current), static_cast<MenuItemIndex>(found)};
            menu->definition(kMenuHiliteItemMsg, menu, &frame, mouse, reinterpret_cast<SInt16*>(&hilite));
            current = found;
        }
        // The button went up: the entry under the mouse is chosen.
        Point mouse;
        GetMouse(&mouse);
        // Searched afresh because the loop may not have run at all, or the mouse may have moved
        // since its last pass.
        SInt16 chosen = 0;
        menu->definition(kMenuFindItemMsg, menu, &frame, mouse, &chosen);
        SetPort(saved);
        // Menu ID 5 with entry 3 gives 5 * 65536 + 3 = 327683; a zero or negative entry gives 0.
        return chosen > 0 ? (static_cast<SInt32>(menu->id) << 16) | static_cast<UInt16>(chosen) : 0;
    }

    GDHandle GetDeviceList(void)
    {
        static GDevice device;
        static GDPtr master = &device;
        // Refreshed on every call, so handles returned earlier see the new size too.
        device.gdRect = {0, 0, static_cast<SInt16>(ScreenHeight()), static_cast<SInt16>(ScreenWidth())};
        return &master;
    }

    GDHandle GetNextDevice(GDHandle)
    {
        return nullptr;
    }

    RgnHandle GetGrayRgn(void)
    {
        // Created once and shared by all callers, who must not dispose of it.
        if (g_grayRegion == nullptr)
        {
            g_grayRegion = NewRgn();
        }
        SetRectRgn(g_grayRegion, 0, 0, static_cast<SInt16>(ScreenWidth()),
                   static_cast<SInt16>(ScreenHeight()));
        return g_grayRegion;
    }

    void Delay(UInt32 ticks, UInt32* finalTicks)
    {
        CarbonStandIn::GetCallRecord().delayedTicks += ticks;
        // Converts sixtieths of a second to microseconds: 30 ticks give 500000. The 64-bit cast
        // prevents overflow, which 32 bits would hit from 4295 ticks. The clock moves before
        // TickCount is read, so finalTicks includes the delay.
        CarbonStandIn::AdvanceClock(static_cast<UInt64>(ticks) * 1000000 / 60);
        if (finalTicks != nullptr)
        {
            *finalTicks = TickCount();
        }
    }

    SInt16 LMGetSysFontFam(void)
    {
        return g_sysFontFamily;
    }

    void LMSetSysFontFam(SInt16 family)
    {
        g_sysFontFamily = family;
    }

    SInt16 LMGetSysFontSize(void)
    {
        return g_sysFontSize;
    }

    void LMSetSysFontSize(SInt16 size)
    {
        g_sysFontSize = size;
    }

    void LMSetLastSPExtra(SInt32) {}

} // extern "C"
