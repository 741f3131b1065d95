#pragma once

// What the descriptions of curves and surfaces share: a name and a comment (a CObjectInfo), one
// full parameter description per axis (X first, the value axis last) and a default function.
// Without a default function set, the default is a constant at the Y axis's default value, made
// on demand and remade after any axis change. A change of any axis description notifies the
// description's own change event, through a relay registered on every axis for the description's
// whole life.
//
// The class over it names the axes past Y and decides what its Set does with the other's
// default function; assignment and Set are that class's.
//
// Threads: not locked; one thread at a time.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/ObjectInfo.h"
#include "datamodel/ParamInfo.h"

#include <array>
#include <cstddef>
#include <memory>

namespace Velto::DataModel::Objects
{

// TIConstInfo: the description's interface; TFunction: the function interface it describes;
// TConstant: the function that is a constant, built from a double; TAxesCount: 2 or more.
template <class TIConstInfo, class TFunction, class TConstant, std::size_t TAxesCount>
class TFunctionInfo : public CObjectInfo, public virtual TIConstInfo
{
public:
    using IConstInfo = TIConstInfo;
    using Function = TFunction;

    TFunctionInfo& operator=(const TFunctionInfo&) = delete;
    ~TFunctionInfo() override { DetachRelay(); }

    const IConstParamInfo& GetXInfo() const override { return m_axes[kX]; }
    IParamInfo& GetXInfo() override { return m_axes[kX]; }
    const IConstParamInfo& GetYInfo() const override { return m_axes[kY]; }
    IParamInfo& GetYInfo() override { return m_axes[kY]; }
    const TFunction& GetDefaultFunction() const override
    {
        if (m_defaultFunction)
            return *m_defaultFunction;
        if (!m_madeFunction)
            m_madeFunction = std::make_unique<TConstant>(m_axes[kY].GetDefault());
        return *m_madeFunction;
    }

    // Set of that axis; the description is notified through the axis.
    void SetXInfo(const IConstParamInfo& info) { m_axes[kX].Set(info); }
    void SetYInfo(const IConstParamInfo& info) { m_axes[kY].Set(info); }
    // Holds a clone of the function, drops the made one, notifies.
    void SetDefaultFunction(const TFunction& function)
    {
        HoldCloneOf(function);
        NotifyChanged();
    }
    bool HasDefaultFunction() const { return m_defaultFunction != nullptr; }

protected:
    using Axes = std::array<const IConstParamInfo*, TAxesCount>;
    static constexpr std::size_t kX = 0;
    static constexpr std::size_t kY = 1;

    // What Set does with the other's default function.
    enum class EDefaultFunction
    {
        kClone, // a clone of the other's, whatever it is; the made one is dropped
        kKeep   // the held ones stay, a made constant of the old Y default included
    };

    TFunctionInfo(const char* name, const char* comment) : CObjectInfo(name, comment) { AttachRelay(); }
    // The axes built from the given descriptions, X first; the default function cloned when not null.
    template <class... TAxes>
    TFunctionInfo(const char* name, const char* comment, const TFunction* defaultFunction,
                  const TAxes&... axes)
        : CObjectInfo(name, comment), m_axes{CParamInfo(axes)...},
          m_defaultFunction(defaultFunction ? defaultFunction->Clone() : nullptr)
    {
        static_assert(sizeof...(TAxes) == TAxesCount, "one description per axis");
        AttachRelay();
    }
    // The other's default function is cloned only when one was set (a made constant is not).
    TFunctionInfo(const TFunctionInfo& other)
        : CObjectInfo(other), m_axes(other.m_axes),
          m_defaultFunction(other.m_defaultFunction ? other.m_defaultFunction->Clone() : nullptr)
    {
        AttachRelay();
    }
    // Default axes, then Set of each from the other's; a clone of the other's GetDefaultFunction.
    TFunctionInfo(const TIConstInfo& other, const Axes& otherAxes)
        : CObjectInfo(other.GetName(), other.GetComment()),
          m_defaultFunction(other.GetDefaultFunction().Clone())
    {
        for (std::size_t i = 0; i < TAxesCount; ++i)
            m_axes[i].Set(*otherAxes[i]);
        AttachRelay();
    }

    // Axes and texts of the other (its axes given in order, X first) and what the rule says of the
    // default function, with one notification. Setting from itself does nothing.
    void Assign(const TIConstInfo& other, const Axes& otherAxes, EDefaultFunction rule)
    {
        if (&other == static_cast<const TIConstInfo*>(this))
            return;
        DetachRelay();
        for (std::size_t i = 0; i < TAxesCount; ++i)
            m_axes[i].Set(*otherAxes[i]);
        CopyTextsFrom(other);
        if (rule == EDefaultFunction::kClone)
            HoldCloneOf(other.GetDefaultFunction());
        AttachRelay();
        NotifyChanged();
    }

    std::array<CParamInfo, TAxesCount> m_axes;

private:
    void HoldCloneOf(const TFunction& function)
    {
        // Clone first: the argument may be the function held here.
        std::unique_ptr<TFunction> clone(function.Clone());
        m_madeFunction.reset();
        m_defaultFunction = std::move(clone);
    }
    void AttachRelay()
    {
        for (CParamInfo& axis : m_axes)
            axis.GetEventProvider().AddListener(&m_relay);
    }
    void DetachRelay()
    {
        for (CParamInfo& axis : m_axes)
            axis.GetEventProvider().DetachListener(&m_relay);
    }
    void OnAxisChanged()
    {
        m_madeFunction.reset();
        NotifyChanged();
    }

    Core::TCommand<TFunctionInfo> m_relay{this, &TFunctionInfo::OnAxisChanged};
    std::unique_ptr<TFunction> m_defaultFunction;
    mutable std::unique_ptr<TFunction> m_madeFunction;
};

} // namespace Velto::DataModel::Objects
