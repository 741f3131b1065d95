#pragma once

// The proxies of single model values: parameters, strings, curves, surfaces (each read-only and
// writable) and actions. Values are read through the object's read-only interface and written
// through the writable one, so the object's own rules (a parameter's range, notification only on
// a change) apply to what a script writes.
//
// A text or a function a script puts into a model object lives outside the script heap: it is
// bounded (kMaxText, kMaxFunctionBytes, kMaxFunctionDepth) and charged to the skin's memory
// budget (CASModelCharge), and the texts handed to scripts are charged like their own strings. A
// curve assigned from a formula over itself would otherwise grow with every assignment, and its
// evaluation recurse as deep as it grew.

#include "datamodel/CaptureObject.h"
#include "scripting/proxies/ASProxy.h"

#include <cstddef>
#include <string>

namespace Velto::DataModel
{
class IConstAction;
}

namespace Velto::Serialization
{
class ISerialize;
}

namespace Velto::AppEngineAngelScript
{

class CASConstCaptureParamProxy : public CASProxyBase
{
public:
    static constexpr int kKind = 2;
    CASConstCaptureParamProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                              const DataModel::IConstCaptureParam* param, int kind = kKind);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    double GetValue() const;
    double Add(double value) const { return GetValue() + value; }
    double Sub(double value) const { return GetValue() - value; }
    double Mul(double value) const { return GetValue() * value; }
    double Div(double value) const { return GetValue() / value; }

protected:
    static void RegisterMethods(CASTypeRegistration& registration);

    const DataModel::IConstCaptureParam* m_constParam;
};

class CASCaptureParamProxy : public CASConstCaptureParamProxy
{
public:
    static constexpr int kKind = 1;
    CASCaptureParamProxy(CASProxyBlock& block, Runtime::IDynamicObject* source, DataModel::ICaptureParam* param);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    CASCaptureParamProxy& Assign(double value);
    CASCaptureParamProxy& AssignBool(bool value) { return Assign(value ? 1.0 : 0.0); }
    CASCaptureParamProxy& PostInc() { return AddAssign(1.0); }
    CASCaptureParamProxy& PostDec() { return AddAssign(-1.0); }
    CASCaptureParamProxy& AddAssign(double value);
    CASCaptureParamProxy& SubAssign(double value);
    CASCaptureParamProxy& MulAssign(double value);
    CASCaptureParamProxy& DivAssign(double value);

private:
    DataModel::ICaptureParam* m_param;
};

class CASConstCaptureStringProxy : public CASProxyBase
{
public:
    static constexpr int kKind = 4;
    CASConstCaptureStringProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                               const DataModel::IConstCaptureString* text, int kind = kKind);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    // The most a script may put into a model string, in bytes.
    static constexpr std::size_t kMaxText = std::size_t{1} << 20;

    // Script operations: what they hand the script is charged to its budget.
    std::string GetText() const;
    std::string AddProxy(const CASConstCaptureStringProxy& other) const;
    std::string AddText(const std::string& other) const;

    bool IsAlive() const { return m_constText != nullptr; }
    // The model's text and its length, for native use; the proxy must be alive.
    std::string Text() const;
    std::size_t TextLength() const;

protected:
    static void RegisterMethods(CASTypeRegistration& registration);

    const DataModel::IConstCaptureString* m_constText;
};

class CASCaptureStringProxy : public CASConstCaptureStringProxy
{
public:
    static constexpr int kKind = 3;
    CASCaptureStringProxy(CASProxyBlock& block, Runtime::IDynamicObject* source, DataModel::ICaptureString* text);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    CASCaptureStringProxy& AssignText(const std::string& text);
    CASCaptureStringProxy& AssignProxy(const CASConstCaptureStringProxy& other);
    CASCaptureStringProxy& AddAssignProxy(const CASConstCaptureStringProxy& other);
    CASCaptureStringProxy& AddAssignText(const std::string& text);

private:
    // Sets the text when it is within kMaxText and the budget takes it.
    void Store(const std::string& text);

    DataModel::ICaptureString* m_text;
    CASModelCharge m_charge;
};

// The most a function a script puts into a curve or a surface may take, as its parts and their
// data (an estimate in bytes), and how deep its parts may nest (two levels a part, as its
// serialization nests them): a formula of the skin is at most 512 parts deep, and a function is
// evaluated, cloned and freed by recursion. Measuring takes time in proportion to the bound,
// at every assignment a script tries, a refused one included: a timer's script may try one at
// every tick.
inline constexpr std::size_t kMaxFunctionBytes = std::size_t{256} << 10;
inline constexpr int kMaxFunctionDepth = 1536;

// What the function (a math object) would cost as a model object's value, measured by walking its
// parts until a bound is passed; false when one is.
bool MeasureFunction(const Serialization::ISerialize& function, std::size_t& bytes);

class CASConstCaptureCurveProxy : public CASProxyBase
{
public:
    static constexpr int kKind = 6;
    CASConstCaptureCurveProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                              const DataModel::IConstCaptureCurve* curve, int kind = kKind);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    double Call(double x) const;
    const DataModel::IConstCaptureCurve* GetObject() const { return m_constCurve; }

protected:
    const DataModel::IConstCaptureCurve* m_constCurve;
};

class CASCaptureCurveProxy : public CASConstCaptureCurveProxy
{
public:
    static constexpr int kKind = 5;
    CASCaptureCurveProxy(CASProxyBlock& block, Runtime::IDynamicObject* source, DataModel::ICaptureCurve* curve);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    CASCaptureCurveProxy& Assign(const CASConstCaptureCurveProxy& other);

private:
    DataModel::ICaptureCurve* m_curve;
    CASModelCharge m_charge;
};

class CASConstCaptureSurfaceProxy : public CASProxyBase
{
public:
    static constexpr int kKind = 8;
    CASConstCaptureSurfaceProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                const DataModel::IConstCaptureSurface* surface, int kind = kKind);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    double Call(double x, double y) const;
    const DataModel::IConstCaptureSurface* GetObject() const { return m_constSurface; }

protected:
    const DataModel::IConstCaptureSurface* m_constSurface;
};

class CASCaptureSurfaceProxy : public CASConstCaptureSurfaceProxy
{
public:
    static constexpr int kKind = 7;
    CASCaptureSurfaceProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                           DataModel::ICaptureSurface* surface);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    CASCaptureSurfaceProxy& Assign(const CASConstCaptureSurfaceProxy& other);

private:
    DataModel::ICaptureSurface* m_surface;
    CASModelCharge m_charge;
};

class CASConstActionProxy : public CASProxyBase
{
public:
    static constexpr int kKind = 9;
    CASConstActionProxy(CASProxyBlock& block, Runtime::IDynamicObject* source, DataModel::IConstAction* action);
    void Disconnect() override;
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

    void Call();

private:
    DataModel::IConstAction* m_action;
};

} // namespace Velto::AppEngineAngelScript
