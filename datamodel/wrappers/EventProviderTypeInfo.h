#pragma once

// The type id under which model entries answer a plain event (".value_changed" companions and the
// events a skin registers by name).

#include "core/EventProvider.h"
#include "core/TypeInfo.h"

VELTO_TYPE_INFO(Velto::Core::IEventProvider, "IEventProvider", "{BC06277B-720E-490E-A863-C52138618F0B}")
