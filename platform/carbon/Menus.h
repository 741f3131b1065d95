#pragma once

// Stand-in for the Menu Manager's pop-up menus with a custom menu definition: the definition
// function sizes, places and draws the menu and finds and highlights entries; PopUpMenuSelect
// runs it over a screen-sized port (local coordinates are global ones) while the scripted mouse
// is held, and answers the entry under the mouse when the button goes up. Also the low-memory
// system font settings, the screen's gray region and Delay on the manual clock.

#include "platform/carbon/QuickDraw.h"

extern "C"
{

    struct OpaqueMenuRef;
    typedef OpaqueMenuRef* MenuRef;
    typedef SInt16 MenuID;
    typedef UInt16 MenuItemIndex;
    typedef UInt32 MenuAttributes;

    enum : SInt16
    {
        kMenuDrawMsg = 0,
        kMenuSizeMsg = 2,
        kMenuPopUpMsg = 3,
        kMenuThemeSavvyMsg = 7,
        kMenuFindItemMsg = 10,
        kMenuHiliteItemMsg = 11,
        kThemeSavvyMenuResponse = 0x7473,
    };

    struct HiliteMenuItemData
    {
        MenuItemIndex previousItem;
        MenuItemIndex newItem;
    };

    // The classic definition procedure: message, menu, the menu's rectangle (in and out), a
    // point (for the pop-up message its two coordinates come exchanged), and the item argument
    // (for highlighting, a HiliteMenuItemData).
    typedef void (*MenuDefProcPtr)(SInt16 message, MenuRef menu, Rect* menuRect, Point hitPoint,
                                   SInt16* whichItem);

    OSStatus CreateCustomMenu(MenuDefProcPtr definition, MenuID id, MenuAttributes attributes, MenuRef* menu);
    void DisposeMenu(MenuRef menu);
    MenuID GetMenuID(MenuRef menu);
    // Item 0 is the menu's own reference constant.
    OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, std::uintptr_t refCon);
    OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, std::uintptr_t* refCon);
    void InsertMenu(MenuRef menu, MenuID beforeID);
    void DeleteMenu(MenuID id);
    void CalcMenuSize(MenuRef menu);
    void SetMenuWidth(MenuRef menu, SInt16 width);
    void SetMenuHeight(MenuRef menu, SInt16 height);
    SInt16 GetMenuWidth(MenuRef menu);
    SInt16 GetMenuHeight(MenuRef menu);
    // (menu ID << 16) | entry, or 0 when nothing was chosen.
    SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem);

    // Display devices: here one, the screen.
    struct GDevice
    {
        Rect gdRect;
    };
    typedef GDevice* GDPtr;
    typedef GDPtr* GDHandle;
    GDHandle GetDeviceList(void);
    GDHandle GetNextDevice(GDHandle device);

    // The screen: one rectangle from (0, 0), 1024 x 768 unless a test sets another size.
    RgnHandle GetGrayRgn(void);
    void Delay(UInt32 ticks, UInt32* finalTicks);
    SInt16 LMGetSysFontFam(void);
    void LMSetSysFontFam(SInt16 family);
    SInt16 LMGetSysFontSize(void);
    void LMSetSysFontSize(SInt16 size);
    void LMSetLastSPExtra(SInt32 extra);

} // extern "C"
