#pragma once

// The DAE's and the DSI's name tables, made from their entry lists.

#include <cstddef>

#include "protools/library/hostlibs/EntryNames.h"

const SHostEntryName* GetDAENameTable(std::size_t* rows);
const SHostEntryName* GetDSINameTable(std::size_t* rows);
