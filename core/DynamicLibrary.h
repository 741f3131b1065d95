#pragma once

// A thin layer over the dynamic loader. Handles are the loader's own.

namespace Velto::System
{

// Opens the library, binding every symbol at once (one that is missing makes the open fail);
// null on failure (and for a null or empty path).
void* OpenLibrary(const char* path);
// The symbol's address; null when it is missing.
void* GetLibrarySymbol(void* handle, const char* name);
// The loader's status: 0 on success.
int CloseLibrary(void* handle);
// The loader's message for the last failure of the calling thread's library calls, as an
// array-new text the caller frees; null when the last call succeeded.
void GetLibraryError(char*& error);

} // namespace Velto::System
