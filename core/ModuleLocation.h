#pragma once

// Where running code lives: the file of the loaded module (executable or shared object) that
// holds a code address.

namespace Velto::System
{

class CModuleLocation
{
public:
    // The module holding the address. When the loader cannot name one (a null address among
    // others), the base address is the address itself and the path that of the process's executable.
    explicit CModuleLocation(const void* address = nullptr);
    CModuleLocation(const CModuleLocation& other);
    CModuleLocation& operator=(const CModuleLocation& other);
    ~CModuleLocation();

    // The module holding the address; with null, the module holding this code (the plug-in's own).
    static CModuleLocation FromAddress(const void* address = nullptr);

    // "" when there is no path.
    const char* GetPath() const;
    // The part after the last '/'.
    const char* GetFileName() const;
    const void* GetBaseAddress() const { return m_pBaseAddress; }

private:
    const void* m_pBaseAddress;
    char* m_pPath; // array-new, may be null
};

} // namespace Velto::System
