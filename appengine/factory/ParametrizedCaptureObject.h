#pragma once

// Formula capture objects: a read-only parameter, curve or surface whose value is a compiled
// formula, with named inputs bound one by one to objects of the model. A change of an input pushes
// its value into the formula and announces a change of the object; the first gesture started on
// any input and the end of the last one are announced as the object's own capture events.
//
//     auto* gain = new CFormulaParam(BuildParametrizedConstant("a * 2 + b"));
//     gain->SetParamInput("a", a);   // usually done by a connect command at link time
//
// Nothing is cached: a formula parameter evaluates at each read, a formula curve or surface is
// evaluated by its readers. Inputs are borrowed: the object must be disconnected (or destroyed)
// while they all still exist; the model does so through its disconnectables.
//
// Threads: the thread that runs the skin; no locks.

#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureSurface.h"
#include "datamodel/ConstantToCaptureParamAdapter.h"
#include "math/formula/ParametrizedFunction.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Velto::DataModel::Objects
{

template <class TFunction, class TBase, class TWrapper>
class TParametrizedCaptureObject : public TBase, public virtual TWrapper
{
public:
    using Formula = Math::TIParametrizedFunction<TFunction>;

    // Owns the formula (not null for the objects the skin elements make).
    explicit TParametrizedCaptureObject(Formula* formula);
    ~TParametrizedCaptureObject() override;

    TParametrizedCaptureObject(const TParametrizedCaptureObject&) = delete;
    TParametrizedCaptureObject& operator=(const TParametrizedCaptureObject&) = delete;

    // Bind the input of that name, replacing an earlier binding of the same name; the input's
    // current value is pushed at once. Answer whether the formula uses the name.
    bool SetParamInput(const char* name, IConstCaptureParam& input);
    bool SetCurveInput(const char* name, IConstCaptureCurve& input);
    bool SetSurfaceInput(const char* name, IConstCaptureSurface& input);

    // Releases every input; the gesture count goes back to 0 without an announcement.
    void Disconnect() override;

    int GetGestureCount() const { return m_gestures; }
    Formula* GetFormula() const { return m_formula; }

private:
    template <class TInput> class THandler
    {
    public:
        THandler(TParametrizedCaptureObject& owner, const char* name, TInput& input);
        ~THandler();
        THandler(const THandler&) = delete;
        THandler& operator=(const THandler&) = delete;

        // Pushes the input's value under the handler's name; announces a change when used.
        bool Push();

    private:
        void OnValueChanged() { Push(); }
        void OnCaptureStarted() { m_owner.OnInputCaptureStarted(); }
        void OnCaptureEnded() { m_owner.OnInputCaptureEnded(); }

        TParametrizedCaptureObject& m_owner;
        std::string m_name;
        TInput& m_input;
        Core::TCommand<THandler> m_captureStarted{this, &THandler::OnCaptureStarted};
        Core::TCommand<THandler> m_captureEnded{this, &THandler::OnCaptureEnded};
        Core::TCommand<THandler> m_valueChanged{this, &THandler::OnValueChanged};
    };

    template <class TInput> using Inputs = std::unordered_map<std::string, std::unique_ptr<THandler<TInput>>>;

    template <class TInput> bool Bind(Inputs<TInput>& inputs, const char* name, TInput& input);
    bool Store(const char* name, const IConstCaptureParam& input);
    bool Store(const char* name, const IConstCaptureCurve& input);
    bool Store(const char* name, const IConstCaptureSurface& input);
    void OnInputCaptureStarted();
    void OnInputCaptureEnded();

    Formula* m_formula;
    Inputs<IConstCaptureParam> m_params;
    Inputs<IConstCaptureCurve> m_curves;
    Inputs<IConstCaptureSurface> m_surfaces;
    int m_gestures = 0;
};

using CFormulaParam = TParametrizedCaptureObject<Math::IConstant, CConstantToCaptureParamAdapter,
                                                 TIConstCaptureObjectWrapper<double, IConstParamInfo>>;
using CFormulaCurve =
    TParametrizedCaptureObject<Math::IFunction, CConstCaptureCurve,
                               TIConstCaptureObjectWrapper<const Math::IFunction&, IConstCurveInfo>>;
using CFormulaSurface =
    TParametrizedCaptureObject<Math::IBinaryFunction, CConstCaptureSurface,
                               TIConstCaptureObjectWrapper<const Math::IBinaryFunction&, IConstSurfaceInfo>>;

extern template class TParametrizedCaptureObject<Math::IConstant, CConstantToCaptureParamAdapter,
                                                 TIConstCaptureObjectWrapper<double, IConstParamInfo>>;
extern template class TParametrizedCaptureObject<
    Math::IFunction, CConstCaptureCurve,
    TIConstCaptureObjectWrapper<const Math::IFunction&, IConstCurveInfo>>;
extern template class TParametrizedCaptureObject<
    Math::IBinaryFunction, CConstCaptureSurface,
    TIConstCaptureObjectWrapper<const Math::IBinaryFunction&, IConstSurfaceInfo>>;

} // namespace Velto::DataModel::Objects
