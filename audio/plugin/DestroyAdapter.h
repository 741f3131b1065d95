#pragma once

// Hands an object to an owner that destroys what it is given as an IDestroy.

#include "core/Ownership.h"

namespace Velto::Core
{

template <class T> class TDestroyAdapter : public virtual IDestroy
{
public:
    // Takes ownership of the object.
    explicit TDestroyAdapter(T* object) : m_object(object) {}
    ~TDestroyAdapter() override { delete m_object; }

    TDestroyAdapter(const TDestroyAdapter&) = delete;
    TDestroyAdapter& operator=(const TDestroyAdapter&) = delete;

    T* Get() const { return m_object; }

private:
    T* m_object;
};

} // namespace Velto::Core
