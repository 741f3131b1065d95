#pragma once

// The host's structure service, through which the process model announces its shell objects
// (group, types, plug-ins, ports, controls, workers, data blocks), describes them and withdraws
// them. It is fetched from the host callback (message 18) once and kept. Before the host has
// handed over its callback there is none, and it is asked for again later; after a refusal there
// is none for good. Without a service the three calls answer 0 and do nothing.

#include "platform/protools/FicTypes.h"

// Kinds of the objects the process model registers.
enum : SInt8
{
    kSmartStructurePlugInGroup = 1,
    kSmartStructurePlugInType = 2,
    kSmartStructurePlugIn = 3,
    kSmartStructurePlugInInput = 4,
    kSmartStructurePlugInOutput = 5,
    kSmartStructurePlugInControl = 6,
    kSmartStructurePlugInWorker = 7,
    kSmartStructurePlugInData = 8,
};

IFicStructureService* GetStructureService();
// The service's 16-bit codes, sign-extended.
SInt32 RegisterSmartStructure(void* object, SInt8 kind);
SInt32 UnregisterSmartStructure(void* object);
SInt32 DescribeSmartStructure(void* object, SFicStructureDescription* description);

// The structure constructed most recently: every data structure's constructor notes itself here,
// so that the members made right after it can attach to it. Never cleared.
void NoteSmartStructureConstructed(void* structure);
void* GetCurrentSmartStructure();

// Forgets the fetched service and a refusal: the plug-in was closed, and the host that handed the
// service over may be gone by the time it is opened again.
void ForgetStructureService();
