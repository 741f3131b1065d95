#pragma once

// `THolder<T, N>` embeds one T object in a class that lists it as a base. Listed first, it gets
// the object constructed before, and destroyed after, the class's other bases: a processor that
// hands its own stream collection to its base class holds the collection this way. N only tells
// two holders of the same T apart in one class.

#include <type_traits>
#include <utility>

namespace Velto::Core
{

template <class T, int N = 0> class THolder
{
public:
    THolder() = default;

    // Arguments for the embedded object (a lone THolder argument is a copy, not this).
    template <class First, class... Rest>
    requires(!std::is_same_v<std::remove_cvref_t<First>, THolder> ||
             sizeof...(Rest) > 0) explicit THolder(First&& first, Rest&&... rest)
        : m_held(std::forward<First>(first), std::forward<Rest>(rest)...)
    {
    }

    THolder(const THolder&) = default;
    THolder& operator=(const THolder&) = default;
    virtual ~THolder() = default;

protected:
    T m_held{};
};

} // namespace Velto::Core
