/*
 * Implements a capture object whose value comes from a formula fed by named inputs. Binding an
 * input creates a handler that listens to the input's three events and lives in the map for its
 * kind. A value change goes from the handler through Store into the formula, and then out as this
 * object's own change event. Gesture starts and ends from all handlers share one counter, so
 * overlapping gestures come out as one.
 */
#include "appengine/factory/ParametrizedCaptureObject.h"

namespace Velto::DataModel::Objects
{

// The base is initialised before m_formula, so it takes the function from the constructor's
// parameter and not from the member.
template <class TFunction, class TBase, class TWrapper>
TParametrizedCaptureObject<TFunction, TBase, TWrapper>::TParametrizedCaptureObject(Formula* formula)
    : TBase(formula != nullptr ? formula->GetFunction() : nullptr, false), m_formula(formula)
{
}

template <class TFunction, class TBase, class TWrapper>
TParametrizedCaptureObject<TFunction, TBase, TWrapper>::~TParametrizedCaptureObject()
{
    // The handlers go first: they detach from the inputs, so no input event can reach the formula
    // once it is deleted.
    Disconnect();
    delete m_formula;
}

template <class TFunction, class TBase, class TWrapper>
void TParametrizedCaptureObject<TFunction, TBase, TWrapper>::Disconnect()
{
    m_gestures = 0;
    m_params.clear();
    m_curves.clear();
    m_surfaces.clear();
}

// Shared by the three setters. A null name is bound under the empty key, and each kind has its own
// map, so a parameter and a curve may carry the same name.
template <class TFunction, class TBase, class TWrapper>
template <class TInput>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::Bind(Inputs<TInput>& inputs, const char* name,
                                                                  TInput& input)
{
    const std::string key = name != nullptr ? name : "";
    // The old handler must go before the new one is stored, because emplace keeps an existing
    // entry and would drop the new handler. It also stops the former input from pushing under this
    // name.
    inputs.erase(key);
    auto handler = std::make_unique<THandler<TInput>>(*this, key.c_str(), input);
    const bool used = handler->Push();
    // The handler is kept even when the formula does not use the name, so the gestures of such an
    // input still count.
    inputs.emplace(key, std::move(handler));
    return used;
}

template <class TFunction, class TBase, class TWrapper>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::SetParamInput(const char* name,
                                                                           IConstCaptureParam& input)
{
    return Bind(m_params, name, input);
}

template <class TFunction, class TBase, class TWrapper>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::SetCurveInput(const char* name,
                                                                           IConstCaptureCurve& input)
{
    return Bind(m_curves, name, input);
}

template <class TFunction, class TBase, class TWrapper>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::SetSurfaceInput(const char* name,
                                                                             IConstCaptureSurface& input)
{
    return Bind(m_surfaces, name, input);
}

template <class TFunction, class TBase, class TWrapper>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::Store(const char* name,
                                                                   const IConstCaptureParam& input)
{
    return m_formula != nullptr && m_formula->SetParamValue(name, input.GetValue());
}

template <class TFunction, class TBase, class TWrapper>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::Store(const char* name,
                                                                   const IConstCaptureCurve& input)
{
    // Hands over the address of the input's function, not a copy, unlike the plain number a
    // parameter passes.
    return m_formula != nullptr && m_formula->SetCurveFunction(name, &input.GetValue());
}

template <class TFunction, class TBase, class TWrapper>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::Store(const char* name,
                                                                   const IConstCaptureSurface& input)
{
    return m_formula != nullptr && m_formula->SetSurfaceFunction(name, &input.GetValue());
}

template <class TFunction, class TBase, class TWrapper>
void TParametrizedCaptureObject<TFunction, TBase, TWrapper>::OnInputCaptureStarted()
{
    // Only the step from 0 to 1 is announced. With a and b overlapping, a's start gives 1 and
    // notifies, b's start gives 2 silently, a's end gives 1 silently, and b's end gives 0 and
    // announces the end.
    if (m_gestures++ == 0)
        this->m_captureStarted.Notify();
}

template <class TFunction, class TBase, class TWrapper>
void TParametrizedCaptureObject<TFunction, TBase, TWrapper>::OnInputCaptureEnded()
{
    // An end without a start (an input bound in the middle of a gesture) must not take the count
    // below 0, or the next gesture would never be announced.
    if (m_gestures == 0)
        return;
    if (--m_gestures == 0)
        this->m_captureEnded.Notify();
}

template <class TFunction, class TBase, class TWrapper>
template <class TInput>
TParametrizedCaptureObject<TFunction, TBase, TWrapper>::THandler<TInput>::THandler(
    TParametrizedCaptureObject& owner, const char* name, TInput& input)
    : m_owner(owner), m_name(name), m_input(input)
{
    // The command members are already built when this body runs, so an event may call them from
    // here on.
    m_input.GetCaptureStartedEvent().AddListener(m_captureStarted);
    m_input.GetCaptureEndedEvent().AddListener(m_captureEnded);
    m_input.GetValueChangedEvent().AddListener(m_valueChanged);
}

template <class TFunction, class TBase, class TWrapper>
template <class TInput>
TParametrizedCaptureObject<TFunction, TBase, TWrapper>::THandler<TInput>::~THandler()
{
    // Detaching uses the same command objects that were registered, and must happen before they
    // are destroyed with the handler.
    m_input.GetCaptureStartedEvent().DetachListener(&m_captureStarted);
    m_input.GetCaptureEndedEvent().DetachListener(&m_captureEnded);
    m_input.GetValueChangedEvent().DetachListener(&m_valueChanged);
}

template <class TFunction, class TBase, class TWrapper>
template <class TInput>
bool TParametrizedCaptureObject<TFunction, TBase, TWrapper>::THandler<TInput>::Push()
{
    // The input's type picks the Store overload. The value is stored before the notification, so a
    // listener that reads the object at once gets the new result; a name the formula does not take
    // raises no event.
    const bool used = m_owner.Store(m_name.c_str(), m_input);
    if (used)
        m_owner.m_valueChanged.Notify();
    return used;
}

// The member definitions are visible only in this file, so other files link against these three
// instantiations, which match the extern declarations in the header.
template class TParametrizedCaptureObject<Math::IConstant, CConstantToCaptureParamAdapter,
                                          TIConstCaptureObjectWrapper<double, IConstParamInfo>>;
template class TParametrizedCaptureObject<
    Math::IFunction, CConstCaptureCurve,
    TIConstCaptureObjectWrapper<const Math::IFunction&, IConstCurveInfo>>;
template class TParametrizedCaptureObject<
    Math::IBinaryFunction, CConstCaptureSurface,
    TIConstCaptureObjectWrapper<const Math::IBinaryFunction&, IConstSurfaceInfo>>;

} // namespace Velto::DataModel::Objects
