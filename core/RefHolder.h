#pragma once

// A base class that owns one T by value. Placed first among a class's bases, its object is built
// before the other bases (which may be handed a reference to it) and destroyed after them: the
// native bound widgets hold their data-model control this way.

#include <utility>

namespace Velto::Core
{

template <class T, int Tag = 0> class TRefHolder
{
public:
    template <class... Args> explicit TRefHolder(Args&&... args) : m_held(std::forward<Args>(args)...) {}
    virtual ~TRefHolder() = default;
    TRefHolder(const TRefHolder&) = delete;
    TRefHolder& operator=(const TRefHolder&) = delete;

    T& GetHeld() { return m_held; }
    const T& GetHeld() const { return m_held; }

private:
    T m_held;
};

} // namespace Velto::Core
