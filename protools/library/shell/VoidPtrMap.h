#pragma once

// A map from 32-bit keys to objects, by which a plug-in type finds the plug-ins it made.

#include <cstdint>
#include <cstdio>

class CVoidPtrMap;

// A new empty map; throws kShellContainerFailure when it cannot be allocated.
CVoidPtrMap* CreateVoidPtrMap();
void DestroyVoidPtrMap(CVoidPtrMap* map);
// Null for a key not stored.
void* Lookup(const CVoidPtrMap* map, std::int32_t key);
// Inserts or replaces.
void Store(CVoidPtrMap* map, std::int32_t key, void* object);
void Erase(CVoidPtrMap* map, std::int32_t key);
// The map's address, then each entry in key order.
void Dump(const CVoidPtrMap* map, std::FILE* out = stdout);
