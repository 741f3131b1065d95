/*
 * Packs a pointer to a group operation and copies of its arguments behind the one SGenFuncRetLong
 * interface, so that code knowing none of the signatures can run the call. The group itself is not
 * stored; Invoke asks for it at the moment of the call.
 */
#pragma once

// The host routines' argument functors: a group operation and its arguments, run against the
// current plug-in group. Built on the routine's stack for one call.

#include <tuple>

#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/util/InvokeAndCatch.h"

template <typename... A> struct SArgGroupFunc final : SGenFuncRetLong
{
    using Operation = SInt32 (CProcessGroupInterface::*)(A...);

    explicit SArgGroupFunc(Operation operation, A... arguments)
        : m_operation(operation), m_arguments(arguments...)
    {
    }

    SInt32 Invoke() override
    {
        // Used unchecked: DispatchToGroup turns the call away before this point when there is no
        // group.
        CProcessGroupInterface* group = GetCurrentPlugInGroup();
        return std::apply([&](A... arguments) { return (group->*m_operation)(arguments...); }, m_arguments);
    }

private:
    Operation m_operation;
    // Copies in the operation's own parameter types; a pointer is copied as a pointer, so results
    // go straight to the caller's variable.
    std::tuple<A...> m_arguments;
};

using S0ArgGroupFunc = SArgGroupFunc<>;
template <typename A1> using S1ArgGroupFunc = SArgGroupFunc<A1>;
template <typename A1, typename A2> using S2ArgGroupFunc = SArgGroupFunc<A1, A2>;
template <typename A1, typename A2, typename A3> using S3ArgGroupFunc = SArgGroupFunc<A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4>
using S4ArgGroupFunc = SArgGroupFunc<A1, A2, A3, A4>;
template <typename A1, typename A2, typename A3, typename A4, typename A5>
using S5ArgGroupFunc = SArgGroupFunc<A1, A2, A3, A4, A5>;
template <typename A1, typename A2, typename A3, typename A4, typename A5, typename A6>
using S6ArgGroupFunc = SArgGroupFunc<A1, A2, A3, A4, A5, A6>;
