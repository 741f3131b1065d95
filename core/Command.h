#pragma once

// Commands: behaviour handed from one object to another as a small object with one operation,
// `Execute`, usually bound to a member function of another object. They are event listeners, work
// queued for another thread, timer callbacks and menu targets.
//
// A command never owns the object it is bound to: the object must outlive the command, or the
// command must be removed from wherever it is registered first. A bound member function may be
// virtual; it is resolved on the object at every call.
//
// Threads: a command runs on whichever thread calls `Execute`; it is as thread-safe as the member
// it calls and no more.

#include <cstdint>
#include <memory>
#include <type_traits>

namespace Velto::Core
{

// ---------------------------------------------------------------------------------------------
// Interfaces

class ICommand
{
public:
    virtual void Execute() = 0;
    virtual ~ICommand() = default;
};

template <class Arg> class TIArgCommand
{
public:
    using Argument = Arg;

    virtual void Execute(Arg argument) = 0;
    virtual ~TIArgCommand() = default;
};

template <class R> class TIReturnCommand
{
public:
    using Result = R;

    virtual R Execute() = 0;
    virtual ~TIReturnCommand() = default;
};

template <class R, class Arg> class TIArgReturnCommand
{
public:
    using Result = R;
    using Argument = Arg;

    virtual R Execute(Arg argument) = 0;
    virtual ~TIArgReturnCommand() = default;
};

// ---------------------------------------------------------------------------------------------
// Member-function bindings. Construction takes the object first, then its member:
//     TCommand<CMyView> m_onResize{this, &CMyView::OnResize};

template <class T> class TCommand : public virtual ICommand
{
public:
    using Method = void (T::*)();

    TCommand(T* object, Method method) : m_method(method), m_object(object) {}

    void Execute() override { (m_object->*m_method)(); }

    T* GetObject() const { return m_object; }
    Method GetMethod() const { return m_method; }

private:
    Method m_method;
    T* m_object; // not owned
};

template <class T> class TConstCommand : public virtual ICommand
{
public:
    using Method = void (T::*)() const;

    TConstCommand(const T* object, Method method) : m_method(method), m_object(object) {}

    void Execute() override { (m_object->*m_method)(); }

    const T* GetObject() const { return m_object; }
    Method GetMethod() const { return m_method; }

private:
    Method m_method;
    const T* m_object; // not owned
};

template <class T, class Arg> class TArgCommand : public virtual TIArgCommand<Arg>
{
public:
    using Method = void (T::*)(Arg);

    TArgCommand(T* object, Method method) : m_method(method), m_object(object) {}

    void Execute(Arg argument) override { (m_object->*m_method)(static_cast<Arg>(argument)); }

    T* GetObject() const { return m_object; }
    Method GetMethod() const { return m_method; }

private:
    Method m_method;
    T* m_object; // not owned
};

template <class T, class Arg> class TConstArgCommand : public virtual TIArgCommand<Arg>
{
public:
    using Method = void (T::*)(Arg) const;

    TConstArgCommand(const T* object, Method method) : m_method(method), m_object(object) {}

    void Execute(Arg argument) override { (m_object->*m_method)(static_cast<Arg>(argument)); }

    const T* GetObject() const { return m_object; }
    Method GetMethod() const { return m_method; }

private:
    Method m_method;
    const T* m_object; // not owned
};

template <class T, class R> class TReturnCommand : public virtual TIReturnCommand<R>
{
public:
    using Method = R (T::*)();

    TReturnCommand(T* object, Method method) : m_method(method), m_object(object) {}

    R Execute() override { return (m_object->*m_method)(); }

    T* GetObject() const { return m_object; }
    Method GetMethod() const { return m_method; }

private:
    Method m_method;
    T* m_object; // not owned
};

template <class T, class R, class Arg> class TArgReturnCommand : public virtual TIArgReturnCommand<R, Arg>
{
public:
    using Method = R (T::*)(Arg);

    TArgReturnCommand(T* object, Method method) : m_method(method), m_object(object) {}

    R Execute(Arg argument) override { return (m_object->*m_method)(static_cast<Arg>(argument)); }

    T* GetObject() const { return m_object; }
    Method GetMethod() const { return m_method; }

private:
    Method m_method;
    T* m_object; // not owned
};

// ---------------------------------------------------------------------------------------------
// TArgCommandWrapper<C>: a one-argument command plus a stored argument, seen as a plain ICommand
// (to queue a call with its argument on another thread, or to give each menu item its own index).
//
// Value arguments are copied into the wrapper. Pointer and reference arguments are kept by address
// together with an ownership mode: with kArgumentOwned the wrapper deletes the argument when it is
// destroyed (an object with delete, a char text with delete[]); any other mode leaves it alone.

inline constexpr std::int32_t kArgumentBorrowed = 0;
inline constexpr std::int32_t kArgumentOwned = 1;

template <class C> class TArgCommandWrapper : public virtual ICommand
{
public:
    using Command = C;
    using Argument = typename C::Argument;
    static constexpr bool kByAddress = std::is_pointer_v<Argument> || std::is_reference_v<Argument>;

private:
    using Pointee = std::remove_pointer_t<std::remove_reference_t<Argument>>;
    using Stored = std::conditional_t<std::is_reference_v<Argument>, std::remove_reference_t<Argument>*,
                                      std::remove_cv_t<Argument>>;

public:
    TArgCommandWrapper(const C& command, Argument argument) requires(!kByAddress)
        : m_command(command), m_argument(argument)
    {
    }

    TArgCommandWrapper(const C& command, Argument argument, std::int32_t ownership) requires(kByAddress)
        : m_command(command), m_argument(AddressOf(argument)), m_ownership(ownership)
    {
    }

    // Copying would hand an owned argument to two owners.
    TArgCommandWrapper(const TArgCommandWrapper&) = delete;
    TArgCommandWrapper& operator=(const TArgCommandWrapper&) = delete;

    ~TArgCommandWrapper() override
    {
        if constexpr (kByAddress)
        {
            if (m_ownership == kArgumentOwned)
                DeleteArgument();
        }
    }

    void Execute() override
    {
        if constexpr (std::is_reference_v<Argument>)
            m_command.Execute(static_cast<Argument>(*m_argument));
        else
            m_command.Execute(m_argument);
    }

    C& GetCommand() { return m_command; }
    std::int32_t GetOwnership() const { return m_ownership; }

private:
    static Stored AddressOf(Argument argument)
    {
        if constexpr (std::is_reference_v<Argument>)
            return std::addressof(argument);
        else
            return argument;
    }

    void DeleteArgument()
    {
        if constexpr (std::is_void_v<Pointee>)
        {
            // Untyped arguments cannot be deleted; they are left to their creator.
        }
        else if constexpr (std::is_same_v<std::remove_cv_t<Pointee>, char>)
        {
            delete[] m_argument;
        }
        else
        {
            delete m_argument;
        }
        m_argument = nullptr;
    }

    C m_command;
    Stored m_argument;
    std::int32_t m_ownership = kArgumentBorrowed; // meaningful for pointer and reference arguments only
};

} // namespace Velto::Core
