#pragma once

// A plug-in group for the library's tests: the interface's defaults, an identity, and the
// product factory of this test program (which hands out whatever the test put there).

#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/entry/ProcessGroupInterface.h"

class CTestGroup : public CProcessGroupInterface
{
public:
    SInt32 GetTypeIdentity(SInt32, UInt32* manufacturerID, UInt32* productID, UInt32* typeID) override
    {
        *manufacturerID = *productID = *typeID = 0;
        return 0;
    }
};

// The group the next CreatePlugInGroup answers (taken by it).
inline CProcessGroupInterface*& NextTestGroup()
{
    static CProcessGroupInterface* next = nullptr;
    return next;
}
