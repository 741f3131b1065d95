/*
 * Gives scripts operators on the skin model's captured parameters, strings, curves and surfaces,
 * and lets them call its actions. A proxy points at one model object and puts that pointer through
 * CheckAlive before use; once Disconnect has cleared it, reads give 0.0 or an empty string and
 * writes leave the model alone. The writable classes extend the read-only ones with a second
 * pointer to the same object, so both pointers must be set and cleared together. Registering with
 * a null name makes the shared type, such as Param; a given name makes a separate class that also
 * casts to that shared type.
 */
#include "scripting/ASCaptureProxies.h"

#include "datamodel/Action.h"
#include "math/FunctionInterfaces.h"
#include "scripting/ScriptString.h"

namespace Velto::AppEngineAngelScript
{

using namespace AngelScript;

namespace
{

// Only null selects the shared name: NameOr(nullptr, "Param") gives "Param", while an empty string
// would be used as it is.
const char* NameOr(const char* name, const char* own)
{
    return name != nullptr ? name : own;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

CASConstCaptureParamProxy::CASConstCaptureParamProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                                     const DataModel::IConstCaptureParam* param, int kind)
    : CASProxyBase(block, source, kind), m_constParam(param)
{
}

void CASConstCaptureParamProxy::Disconnect()
{
    // From here on GetValue answers 0.0 instead of reaching a model object that may be gone.
    m_constParam = nullptr;
    CASProxyBase::Disconnect();
}

double CASConstCaptureParamProxy::GetValue() const
{
    return CheckAlive(m_constParam != nullptr) ? m_constParam->GetValue() : 0.0;
}

// Shared by ConstParam and Param, so both read alike. The operators take a double, so a parameter
// on the right-hand side is first turned into its value by opImplConv.
void CASConstCaptureParamProxy::RegisterMethods(CASTypeRegistration& r)
{
    r.Method("double opImplConv() const", asMETHOD(CASConstCaptureParamProxy, GetValue));
    r.Method("double opAdd(double) const", asMETHOD(CASConstCaptureParamProxy, Add));
    r.Method("double opSub(double) const", asMETHOD(CASConstCaptureParamProxy, Sub));
    r.Method("double opMul(double) const", asMETHOD(CASConstCaptureParamProxy, Mul));
    r.Method("double opDiv(double) const", asMETHOD(CASConstCaptureParamProxy, Div));
}

bool CASConstCaptureParamProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "ConstParam"));
    RegisterMethods(r);
    // The shared type itself skips this, as it would be a cast to its own type.
    if (name != nullptr)
        r.CastTo("ConstParam");
    return true;
}

CASCaptureParamProxy::CASCaptureParamProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                           DataModel::ICaptureParam* param)
    : CASConstCaptureParamProxy(block, source, param, kKind), m_param(param)
{
}

// Clears the writable pointer, then has the base class clear the read-only one. Both name the same
// object, so leaving either set would keep half of the operators working on a disconnected
// parameter.
void CASCaptureParamProxy::Disconnect()
{
    m_param = nullptr;
    CASConstCaptureParamProxy::Disconnect();
}

// Returns the proxy even when nothing was written, so a chained script expression still has an
// object to go on with.
CASCaptureParamProxy& CASCaptureParamProxy::Assign(double value)
{
    if (CheckAlive(m_param != nullptr))
        m_param->SetValue(value);
    return *this;
}

// Reads and writes back through the model object, with one liveness check for both: at 10, adding
// 2.5 calls SetValue(12.5). The other compound operators follow the same pattern.
CASCaptureParamProxy& CASCaptureParamProxy::AddAssign(double value)
{
    if (CheckAlive(m_param != nullptr))
        m_param->SetValue(m_param->GetValue() + value);
    return *this;
}

CASCaptureParamProxy& CASCaptureParamProxy::SubAssign(double value)
{
    if (CheckAlive(m_param != nullptr))
        m_param->SetValue(m_param->GetValue() - value);
    return *this;
}

CASCaptureParamProxy& CASCaptureParamProxy::MulAssign(double value)
{
    if (CheckAlive(m_param != nullptr))
        m_param->SetValue(m_param->GetValue() * value);
    return *this;
}

// The division is done in doubles and the divisor is not tested, so for a zero divisor SetValue
// receives the infinity or NaN that results.
CASCaptureParamProxy& CASCaptureParamProxy::DivAssign(double value)
{
    if (CheckAlive(m_param != nullptr))
        m_param->SetValue(m_param->GetValue() / value);
    return *this;
}

bool CASCaptureParamProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "Param"));
    RegisterMethods(r);
    // Done for the shared type and for named classes alike, so a writable parameter is accepted
    // where a script asks for a ConstParam.
    r.CastTo("ConstParam");
    r.Method("Param &opAssign(double)", asMETHOD(CASCaptureParamProxy, Assign));
    // AngelScript does not convert bool to double by itself; without this overload, assigning a
    // comparison to a parameter would not compile.
    r.Method("Param &opAssign(bool)", asMETHOD(CASCaptureParamProxy, AssignBool));
    r.Method("Param &opPostInc()", asMETHOD(CASCaptureParamProxy, PostInc));
    r.Method("Param &opPostDec()", asMETHOD(CASCaptureParamProxy, PostDec));
    r.Method("Param &opAddAssign(double)", asMETHOD(CASCaptureParamProxy, AddAssign));
    r.Method("Param &opSubAssign(double)", asMETHOD(CASCaptureParamProxy, SubAssign));
    r.Method("Param &opMulAssign(double)", asMETHOD(CASCaptureParamProxy, MulAssign));
    r.Method("Param &opDivAssign(double)", asMETHOD(CASCaptureParamProxy, DivAssign));
    // The operators above are declared with Param as their result, so Param has to be registered
    // before a named class is.
    if (name != nullptr)
        r.CastTo("Param");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Strings

CASConstCaptureStringProxy::CASConstCaptureStringProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                                       const DataModel::IConstCaptureString* text, int kind)
    : CASProxyBase(block, source, kind), m_constText(text)
{
}

void CASConstCaptureStringProxy::Disconnect()
{
    m_constText = nullptr;
    CASProxyBase::Disconnect();
}

// Makes no liveness check: callers must have made it, because the pointer is used at once. A null
// from the model becomes an empty string, as std::string cannot be built from null.
std::string CASConstCaptureStringProxy::Text() const
{
    const char* text = m_constText->GetValue();
    return text != nullptr ? text : "";
}

// The checked form of Text, used for the script's conversion to string and for reading another
// proxy's text.
std::string CASConstCaptureStringProxy::GetText() const
{
    return CheckAlive(IsAlive()) ? Text() : std::string();
}

std::string CASConstCaptureStringProxy::AddProxy(const CASConstCaptureStringProxy& other) const
{
    // Both sides must be alive: with one of them dead the result is empty, not the text of the
    // living side.
    if (!CheckAlive(IsAlive() && other.IsAlive()))
        return std::string();
    return Text() + other.Text();
}

// ScriptText is applied to the operand that comes from the script; the model's own text is joined
// as it is.
std::string CASConstCaptureStringProxy::AddText(const std::string& other) const
{
    return CheckAlive(IsAlive()) ? Text() + AngelScriptEngine::ScriptText(other) : std::string();
}

void CASConstCaptureStringProxy::RegisterMethods(CASTypeRegistration& r)
{
    r.Method("string opImplConv() const", asMETHOD(CASConstCaptureStringProxy, GetText));
    // This declaration names ConstString, so that type must be known to the engine before String
    // or a named class registers these methods.
    r.Method("string opAdd(const ConstString &in) const", asMETHOD(CASConstCaptureStringProxy, AddProxy));
    r.Method("string opAdd(const string &in) const", asMETHOD(CASConstCaptureStringProxy, AddText));
}

bool CASConstCaptureStringProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "ConstString"));
    RegisterMethods(r);
    if (name != nullptr)
        r.CastTo("ConstString");
    return true;
}

CASCaptureStringProxy::CASCaptureStringProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                             DataModel::ICaptureString* text)
    : CASConstCaptureStringProxy(block, source, text, kKind), m_text(text)
{
}

void CASCaptureStringProxy::Disconnect()
{
    // Text, which the append operators call after testing only m_text, reads the base class's
    // pointer; the two must therefore never differ in being null.
    m_text = nullptr;
    CASConstCaptureStringProxy::Disconnect();
}

// The temporary string lives until SetValue returns, so its c_str() is valid for the whole call
// but not after it.
CASCaptureStringProxy& CASCaptureStringProxy::AssignText(const std::string& text)
{
    if (CheckAlive(m_text != nullptr))
        m_text->SetValue(AngelScriptEngine::ScriptText(text).c_str());
    return *this;
}

// GetText makes a copy first, so assigning a string to itself hands SetValue a separate buffer
// rather than the model's own.
CASCaptureStringProxy& CASCaptureStringProxy::AssignProxy(const CASConstCaptureStringProxy& other)
{
    if (CheckAlive(m_text != nullptr && other.IsAlive()))
        m_text->SetValue(other.GetText().c_str());
    return *this;
}

CASCaptureStringProxy& CASCaptureStringProxy::AddAssignProxy(const CASConstCaptureStringProxy& other)
{
    // A dead right-hand side leaves the text as it was.
    if (CheckAlive(m_text != nullptr && other.IsAlive()))
        m_text->SetValue((Text() + other.GetText()).c_str());
    return *this;
}

CASCaptureStringProxy& CASCaptureStringProxy::AddAssignText(const std::string& text)
{
    if (CheckAlive(m_text != nullptr))
        m_text->SetValue((Text() + AngelScriptEngine::ScriptText(text)).c_str());
    return *this;
}

bool CASCaptureStringProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "String"));
    RegisterMethods(r);
    // Lets a String be the operand of the methods that take a ConstString, such as opAdd.
    r.CastTo("ConstString");
    r.Method("String &opAssign(const string&in)", asMETHOD(CASCaptureStringProxy, AssignText));
    r.Method("String &opAssign(const ConstString&in)", asMETHOD(CASCaptureStringProxy, AssignProxy));
    r.Method("String &opAddAssign(const ConstString&in)", asMETHOD(CASCaptureStringProxy, AddAssignProxy));
    r.Method("String &opAddAssign(const string&in)", asMETHOD(CASCaptureStringProxy, AddAssignText));
    if (name != nullptr)
        r.CastTo("String");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Curves and surfaces

CASConstCaptureCurveProxy::CASConstCaptureCurveProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                                     const DataModel::IConstCaptureCurve* curve, int kind)
    : CASProxyBase(block, source, kind), m_constCurve(curve)
{
}

void CASConstCaptureCurveProxy::Disconnect()
{
    m_constCurve = nullptr;
    CASProxyBase::Disconnect();
}

// The first GetValue fetches the function the curve holds now, the second evaluates it at x;
// nothing is kept between calls, so a script sees a replaced curve at its next call.
double CASConstCaptureCurveProxy::Call(double x) const
{
    return CheckAlive(m_constCurve != nullptr) ? m_constCurve->GetValue().GetValue(x) : 0.0;
}

bool CASConstCaptureCurveProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "ConstCurve"));
    r.Method("double opCall(double)const", asMETHOD(CASConstCaptureCurveProxy, Call));
    if (name != nullptr)
        r.CastTo("ConstCurve");
    return true;
}

CASCaptureCurveProxy::CASCaptureCurveProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                           DataModel::ICaptureCurve* curve)
    : CASConstCaptureCurveProxy(block, source, curve, kKind), m_curve(curve)
{
}

void CASCaptureCurveProxy::Disconnect()
{
    m_curve = nullptr;
    CASConstCaptureCurveProxy::Disconnect();
}

// Takes the read-only base class, so curves of either kind can be the source. Both must be alive,
// or the target keeps its function. Assigning a proxy to itself still goes through CheckAlive but
// writes nothing; the comparison is between proxies, not the model curves behind them.
CASCaptureCurveProxy& CASCaptureCurveProxy::Assign(const CASConstCaptureCurveProxy& other)
{
    if (CheckAlive(m_curve != nullptr && other.GetObject() != nullptr) && &other != this)
        m_curve->SetValue(other.GetObject()->GetValue());
    return *this;
}

bool CASCaptureCurveProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "Curve"));
    // Registered here again because curves have no shared RegisterMethods; a method added to
    // ConstCurve must be added here too if writable curves are to have it.
    r.Method("double opCall(double)const", asMETHOD(CASConstCaptureCurveProxy, Call));
    r.CastTo("ConstCurve");
    r.Method("Curve &opAssign(const Curve &in)", asMETHOD(CASCaptureCurveProxy, Assign));
    // Both overloads lead to the same Assign, whose parameter is the base class of the two
    // proxies.
    r.Method("Curve &opAssign(const ConstCurve &in)", asMETHOD(CASCaptureCurveProxy, Assign));
    if (name != nullptr)
        r.CastTo("Curve");
    return true;
}

CASConstCaptureSurfaceProxy::CASConstCaptureSurfaceProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                                         const DataModel::IConstCaptureSurface* surface, int kind)
    : CASProxyBase(block, source, kind), m_constSurface(surface)
{
}

void CASConstCaptureSurfaceProxy::Disconnect()
{
    m_constSurface = nullptr;
    CASProxyBase::Disconnect();
}

// Works as the curve's Call does, with two coordinates; a dead surface gives 0.0.
double CASConstCaptureSurfaceProxy::Call(double x, double y) const
{
    return CheckAlive(m_constSurface != nullptr) ? m_constSurface->GetValue().GetValue(x, y) : 0.0;
}

bool CASConstCaptureSurfaceProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "ConstSurface"));
    r.Method("double opCall(double,double)const", asMETHOD(CASConstCaptureSurfaceProxy, Call));
    if (name != nullptr)
        r.CastTo("ConstSurface");
    return true;
}

CASCaptureSurfaceProxy::CASCaptureSurfaceProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                               DataModel::ICaptureSurface* surface)
    : CASConstCaptureSurfaceProxy(block, source, surface, kKind), m_surface(surface)
{
}

void CASCaptureSurfaceProxy::Disconnect()
{
    m_surface = nullptr;
    CASConstCaptureSurfaceProxy::Disconnect();
}

// Follows the curve's rules: a dead side or the proxy itself as source leaves the surface
// unchanged.
CASCaptureSurfaceProxy& CASCaptureSurfaceProxy::Assign(const CASConstCaptureSurfaceProxy& other)
{
    if (CheckAlive(m_surface != nullptr && other.GetObject() != nullptr) && &other != this)
        m_surface->SetValue(other.GetObject()->GetValue());
    return *this;
}

bool CASCaptureSurfaceProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "Surface"));
    r.Method("double opCall(double,double)const", asMETHOD(CASConstCaptureSurfaceProxy, Call));
    r.CastTo("ConstSurface");
    r.Method("Surface &opAssign(const Surface &in)", asMETHOD(CASCaptureSurfaceProxy, Assign));
    // A read-only surface may be a source but never a target, since ConstSurface registers no
    // opAssign.
    r.Method("Surface &opAssign(const ConstSurface &in)", asMETHOD(CASCaptureSurfaceProxy, Assign));
    if (name != nullptr)
        r.CastTo("Surface");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Actions

CASConstActionProxy::CASConstActionProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                         DataModel::IConstAction* action)
    : CASProxyBase(block, source, kKind), m_action(action)
{
}

void CASConstActionProxy::Disconnect()
{
    m_action = nullptr;
    CASProxyBase::Disconnect();
}

// A dead action is skipped. The proxy touches none of its members after Execute returns.
void CASConstActionProxy::Call()
{
    if (CheckAlive(m_action != nullptr))
        m_action->Execute();
}

// Actions have a single class with no writable variant, so a named class casts to Action alone.
bool CASConstActionProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "Action"));
    r.Method("void opCall()", asMETHOD(CASConstActionProxy, Call));
    if (name != nullptr)
        r.CastTo("Action");
    return true;
}

} // namespace Velto::AppEngineAngelScript
