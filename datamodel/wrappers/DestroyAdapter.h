#pragma once

// Lets an owner that knows nothing of an object's class destroy it: the owner keeps the adapter as
// an IDestroy and deleting the adapter deletes the object, through the object's own virtual
// destructor where it has one. The skin model owns everything handed to it this way.
//
// Threads: made and destroyed by whoever builds and clears the owner (the GUI thread for skins).

#include "core/Ownership.h"

namespace Velto::CoreUtilities
{

template <class T> class TDestroyAdapter : public virtual Core::IDestroy
{
public:
    // Owns the object (which may be null) from here on.
    explicit TDestroyAdapter(T* object) : m_object(object) {}
    ~TDestroyAdapter() override { delete m_object; }

    TDestroyAdapter(const TDestroyAdapter&) = delete;
    TDestroyAdapter& operator=(const TDestroyAdapter&) = delete;

private:
    T* m_object;
};

} // namespace Velto::CoreUtilities
