#pragma once

// What the shell and the process model use of the host's libraries and services: the engine
// library's wrappers (FicGestalt and the rest) and the host's structure service.

#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/hostlibs/StructureService.h"
