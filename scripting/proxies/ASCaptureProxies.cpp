/*
 * Wraps captured parameters, strings, curves, surfaces and actions of the data model as objects a
 * script can read, assign or call. A proxy holds a bare pointer into the model, which Disconnect
 * clears; the script-facing methods defined here test it through CheckAlive first and, once it is
 * gone, fall back to 0, an empty string, the proxy itself or no action. Writable proxies derive
 * from the read-only ones and keep the same pointer a second time, as non-const. Texts and
 * functions are measured and charged before they are handed to the model, so a refused write never
 * reaches it. The const types must be registered before the writable ones, whose declarations name
 * them.
 */
#include "scripting/proxies/ASCaptureProxies.h"

#include "core/DataStream.h"
#include "datamodel/Action.h"
#include "math/FunctionInterfaces.h"
#include "scripting/containers/ScriptString.h"

#include <cstring>

namespace Velto::AppEngineAngelScript
{

using namespace AngelScript;

namespace
{

// A null name stands for the type's own general name. The RegisterScriptType functions test the
// name once more afterwards, as only a type under a special name needs a cast to the general one.
const char* NameOr(const char* name, const char* own)
{
    return name != nullptr ? name : own;
}

// A text hands a script the string a method returns through the script's string type, which copies
// it into the place the script gave (and charges it): that place is on the script's stack, aligned
// to 4 bytes only, where no std::string of ours may be made.
void ReturnText(asIScriptGeneric* generic, std::string text)
{
    generic->SetReturnObject(&text);
}

// Serves ConstString and String alike. The engine hands over a bare address, so the const proxy
// has to be the first base at the very start of the writable one; a base placed before it would
// make this cast point at the wrong bytes.
const CASConstCaptureStringProxy& TextSelf(asIScriptGeneric* generic)
{
    return *static_cast<const CASConstCaptureStringProxy*>(generic->GetObject());
}

void GetTextGeneric(asIScriptGeneric* generic)
{
    ReturnText(generic, TextSelf(generic).GetText());
}

// The argument is declared as a reference, so GetArgAddress gives the address of the other proxy
// itself. A String on the right arrives here too when the script converts it to ConstString.
void AddProxyGeneric(asIScriptGeneric* generic)
{
    const auto* other = static_cast<const CASConstCaptureStringProxy*>(generic->GetArgAddress(0));
    ReturnText(generic, TextSelf(generic).AddProxy(*other));
}

void AddTextGeneric(asIScriptGeneric* generic)
{
    // The argument may lie on the script's stack too: its text is read from there as bytes.
    ReturnText(generic, TextSelf(generic).AddText(AngelScriptEngine::ScriptTextAt(generic->GetArgAddress(0))));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

CASConstCaptureParamProxy::CASConstCaptureParamProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                                     const DataModel::IConstCaptureParam* param, int kind)
    : CASProxyBase(block, source, kind), m_constParam(param)
{
}

// The pointer is cleared before the base class does its part, so from here on reads answer 0.0 and
// the model object is no longer touched.
void CASConstCaptureParamProxy::Disconnect()
{
    m_constParam = nullptr;
    CASProxyBase::Disconnect();
}

double CASConstCaptureParamProxy::GetValue() const
{
    return CheckAlive(m_constParam != nullptr) ? m_constParam->GetValue() : 0.0;
}

// Shared with the writable type, which registers the same reading methods under its own name. The
// operators give a plain double, so a sum of a param and a number is a value and not a proxy.
void CASConstCaptureParamProxy::RegisterMethods(CASTypeRegistration& r)
{
    r.Method("double opImplConv() const", asMETHOD(CASConstCaptureParamProxy, GetValue));
    r.Method("double opAdd(double) const", asMETHOD(CASConstCaptureParamProxy, Add));
    r.Method("double opSub(double) const", asMETHOD(CASConstCaptureParamProxy, Sub));
    r.Method("double opMul(double) const", asMETHOD(CASConstCaptureParamProxy, Mul));
    r.Method("double opDiv(double) const", asMETHOD(CASConstCaptureParamProxy, Div));
}

// Registers either the general type (null name) or a variant under the given name. The general one
// has to come first, since variants name it in their cast.
bool CASConstCaptureParamProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "ConstParam"));
    RegisterMethods(r);
    // With the name "Width", say, the script type Width also converts to ConstParam and fits where
    // that is expected; without a name the type is ConstParam already and needs no cast to itself.
    if (name != nullptr)
        r.CastTo("ConstParam");
    return true;
}

CASCaptureParamProxy::CASCaptureParamProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                           DataModel::ICaptureParam* param)
    : CASConstCaptureParamProxy(block, source, param, kKind), m_param(param)
{
}

// The model object is held through two pointers, this one and the const one of the base class.
// Both must go: clearing only one would leave either writes or reads reaching an object that may
// no longer exist.
void CASCaptureParamProxy::Disconnect()
{
    m_param = nullptr;
    CASConstCaptureParamProxy::Disconnect();
}

// A dead proxy drops the value but still returns itself, so the reference the script's expression
// goes on with is valid.
CASCaptureParamProxy& CASCaptureParamProxy::Assign(double value)
{
    if (CheckAlive(m_param != nullptr))
        m_param->SetValue(value);
    return *this;
}

CASCaptureParamProxy& CASCaptureParamProxy::AddAssign(double value)
{
    // The sum starts from what the model holds now, not from a value kept in the proxy: with 5 in
    // the model, adding 2 hands 7 to SetValue. The other compound operators work the same way.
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
    r.CastTo("ConstParam");
    // The declarations return Param even when the type being registered has another name, so Param
    // must be known to the engine before any named variant is registered.
    r.Method("Param &opAssign(double)", asMETHOD(CASCaptureParamProxy, Assign));
    r.Method("Param &opAssign(bool)", asMETHOD(CASCaptureParamProxy, AssignBool));
    r.Method("Param &opPostInc()", asMETHOD(CASCaptureParamProxy, PostInc));
    r.Method("Param &opPostDec()", asMETHOD(CASCaptureParamProxy, PostDec));
    r.Method("Param &opAddAssign(double)", asMETHOD(CASCaptureParamProxy, AddAssign));
    r.Method("Param &opSubAssign(double)", asMETHOD(CASCaptureParamProxy, SubAssign));
    r.Method("Param &opMulAssign(double)", asMETHOD(CASCaptureParamProxy, MulAssign));
    r.Method("Param &opDivAssign(double)", asMETHOD(CASCaptureParamProxy, DivAssign));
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

// Text and TextLength read this pointer without a test, so after this call they may be reached
// only behind a check that the proxy is alive.
void CASConstCaptureStringProxy::Disconnect()
{
    m_constText = nullptr;
    CASProxyBase::Disconnect();
}

// The caller must have checked that the proxy is alive. The result is a copy, which stays valid
// when the model's text is replaced; a null text from the model reads as empty.
std::string CASConstCaptureStringProxy::Text() const
{
    const char* text = m_constText->GetValue();
    return text != nullptr ? text : "";
}

// Measures without copying, so that callers can refuse a sum before they allocate it. The same
// precondition as for Text holds.
std::size_t CASConstCaptureStringProxy::TextLength() const
{
    const char* text = m_constText->GetValue();
    return text != nullptr ? std::strlen(text) : 0;
}

std::string CASConstCaptureStringProxy::GetText() const
{
    if (!CheckAlive(IsAlive()))
        return std::string();
    return Text();
}

// Both sides must be alive, or the result is empty. The size is checked before the strings are
// joined: texts of 5 and 3 bytes ask for 9, the last one for the terminating NUL.
std::string CASConstCaptureStringProxy::AddProxy(const CASConstCaptureStringProxy& other) const
{
    if (!CheckAlive(IsAlive() && other.IsAlive()))
        return std::string();
    const std::size_t length = TextLength() + other.TextLength();
    if (!FitsInBudget(length + 1))
    {
        RefuseForMemory();
        return std::string();
    }
    return Text() + other.Text();
}

std::string CASConstCaptureStringProxy::AddText(const std::string& other) const
{
    if (!CheckAlive(IsAlive()))
        return std::string();
    // The converted text is what gets joined, so it is also the one that is measured.
    const std::string right = AngelScriptEngine::ScriptText(other);
    if (!FitsInBudget(TextLength() + right.size() + 1))
    {
        RefuseForMemory();
        return std::string();
    }
    return Text() + right;
}

void CASConstCaptureStringProxy::RegisterMethods(CASTypeRegistration& r)
{
    r.GenericMethod("string opImplConv() const", GetTextGeneric);
    // ConstString appears in this declaration, and String registers it too, so the engine must
    // know ConstString before String is registered.
    r.GenericMethod("string opAdd(const ConstString &in) const", AddProxyGeneric);
    r.GenericMethod("string opAdd(const string &in) const", AddTextGeneric);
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

// Besides the writable pointer this drops the charge held for the stored text, as the proxy no
// longer answers for it.
void CASCaptureStringProxy::Disconnect()
{
    m_text = nullptr;
    m_charge.Clear();
    CASConstCaptureStringProxy::Disconnect();
}

// The one place where a text goes to the model; callers have already checked m_text. The charge is
// asked for with the whole new size, not the difference, and before SetValue, so a refusal leaves
// the model's text as it was. A text "ab", NUL, "cd" counts as 2 and is charged as 3. Exactly
// kMaxText bytes are still accepted.
void CASCaptureStringProxy::Store(const std::string& text)
{
    // The model keeps its own copy, with a terminating NUL: a text that holds a NUL ends there.
    const std::size_t length = std::strlen(text.c_str());
    if (length > kMaxText || !m_charge.Replace(length + 1))
    {
        RefuseForMemory();
        return;
    }
    m_text->SetValue(text.c_str());
}

CASCaptureStringProxy& CASCaptureStringProxy::AssignText(const std::string& text)
{
    if (CheckAlive(m_text != nullptr))
        Store(AngelScriptEngine::ScriptText(text));
    return *this;
}

CASCaptureStringProxy& CASCaptureStringProxy::AssignProxy(const CASConstCaptureStringProxy& other)
{
    // Text makes a copy before the model is written, so a string may be assigned to itself or from
    // another proxy of the same model text.
    if (CheckAlive(m_text != nullptr && other.IsAlive()))
        Store(other.Text());
    return *this;
}

CASCaptureStringProxy& CASCaptureStringProxy::AddAssignProxy(const CASConstCaptureStringProxy& other)
{
    // A dead right-hand side leaves the text as it was. The length is checked before the sum is
    // made: a text that doubles itself would ask for gigabytes within a few runs.
    if (!CheckAlive(m_text != nullptr && other.IsAlive()))
        return *this;
    if (TextLength() + other.TextLength() > kMaxText)
    {
        RefuseForMemory();
        return *this;
    }
    // Both operands are copied before the write, so a proxy may be appended to itself: "ab"
    // becomes "abab".
    Store(Text() + other.Text());
    return *this;
}

CASCaptureStringProxy& CASCaptureStringProxy::AddAssignText(const std::string& text)
{
    if (!CheckAlive(m_text != nullptr))
        return *this;
    const std::string right = AngelScriptEngine::ScriptText(text);
    // The size counts bytes behind a NUL in the right-hand text as well, though Store cuts there.
    // This check can therefore be stricter than the one in Store, never looser.
    if (TextLength() + right.size() > kMaxText)
    {
        RefuseForMemory();
        return *this;
    }
    Store(Text() + right);
    return *this;
}

bool CASCaptureStringProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "String"));
    RegisterMethods(r);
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

namespace
{

// Walks a math object's parts as its serialization names them, adding up an estimate of what each
// takes, and stops going deeper once the bytes or the depth pass their bounds.
class CFunctionMeasure final : public Serialization::IWriteDataStream
{
public:
    // Scalars count the same whatever their type, as the result is an estimate and not a layout. A
    // false return tells the object being serialized that the bounds are passed.
    bool WriteBool(const char*, bool) override { return Add(kField); }
    bool WriteInt(const char*, std::int32_t) override { return Add(kField); }
    bool WriteInt64(const char*, std::int64_t) override { return Add(kField); }
    bool WriteFloat(const char*, float) override { return Add(kField); }
    bool WriteDouble(const char*, double) override { return Add(kField); }
    bool WriteString(const char*, const char* text) override
    {
        // Reading stops one byte past the limit. That is enough to push the total over it, and a
        // huge text is not scanned to its end.
        return Add(kField + (text != nullptr ? ::strnlen(text, kMaxFunctionBytes + 1) : 0));
    }
    bool WriteData(const char*, const void*, std::int32_t length) override
    {
        // A negative length counts as nothing; cast to an unsigned size it would become an
        // enormous number.
        return Add(kField + (length > 0 ? static_cast<std::size_t>(length) : 0));
    }
    // The part is paid for before it is entered, and SerializeTo then calls back into this stream
    // for its fields and nested parts. The depth is tested before it is raised, so at most
    // kMaxFunctionDepth objects are open at once, the outermost included. This bounds the
    // recursion on the host's stack.
    bool WriteObject(const char*, const Serialization::ISerialize& object) override
    {
        if (!Add(kPart) || m_depth >= kMaxFunctionDepth)
        {
            m_over = true;
            return false;
        }
        ++m_depth;
        object.SerializeTo(*this);
        --m_depth;
        // SerializeTo's own outcome is not looked at: m_over remembers any excess from inside,
        // even if the object went on writing after a false.
        return !m_over;
    }
    const Serialization::IConstNamedAttributes* GetContext() const override { return nullptr; }

    bool IsOver() const { return m_over; }
    std::size_t GetBytes() const { return m_bytes; }

private:
    // A part: the object, its holder and its place in the parent; a field of a part.
    static constexpr std::size_t kPart = 64;
    static constexpr std::size_t kField = 8;

    // Once set, m_over stays set, so each later call also answers false. A total equal to
    // kMaxFunctionBytes still passes.
    bool Add(std::size_t bytes)
    {
        m_bytes += bytes;
        if (m_bytes > kMaxFunctionBytes)
            m_over = true;
        return !m_over;
    }

    std::size_t m_bytes = 0;
    int m_depth = 0;
    bool m_over = false;
};

} // namespace

// Starts with the function itself as the outermost part, so its own 64 bytes are included: one
// with two double fields measures 64 + 8 + 8 = 80. On false the walk was cut short or went too
// deep, and bytes is then no full size to charge.
bool MeasureFunction(const Serialization::ISerialize& function, std::size_t& bytes)
{
    CFunctionMeasure measure;
    measure.WriteObject("function", function);
    bytes = measure.GetBytes();
    return !measure.IsOver();
}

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

// The model's GetValue gives the function, whose GetValue computes the result at x, so a call
// follows whatever curve the model holds at that moment.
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

// The charge belongs to the function assigned through this proxy and ends with the connection.
void CASCaptureCurveProxy::Disconnect()
{
    m_curve = nullptr;
    m_charge.Clear();
    CASConstCaptureCurveProxy::Disconnect();
}

// Both curves must be alive; assigning a curve to itself ends here without measuring or charging.
// Otherwise the source function is measured, the charge is set to its size, and only then does the
// model receive it, so a function that is too large, too deep or over budget leaves the target's
// curve in place.
CASCaptureCurveProxy& CASCaptureCurveProxy::Assign(const CASConstCaptureCurveProxy& other)
{
    if (!CheckAlive(m_curve != nullptr && other.GetObject() != nullptr) || &other == this)
        return *this;
    const Math::IFunction& function = other.GetObject()->GetValue();
    std::size_t bytes = 0;
    if (!MeasureFunction(function, bytes) || !m_charge.Replace(bytes))
    {
        RefuseForMemory();
        return *this;
    }
    m_curve->SetValue(function);
    return *this;
}

bool CASCaptureCurveProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "Curve"));
    r.Method("double opCall(double)const", asMETHOD(CASConstCaptureCurveProxy, Call));
    r.CastTo("ConstCurve");
    // One method serves both declarations. The engine passes just an address, which is read as the
    // const proxy, so that base must stay at the start of the writable proxy.
    r.Method("Curve &opAssign(const Curve &in)", asMETHOD(CASCaptureCurveProxy, Assign));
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

// Evaluates the surface the model holds at the time of the call; a disconnected proxy answers 0.0.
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
    m_charge.Clear();
    CASConstCaptureSurfaceProxy::Disconnect();
}

// Follows the same order as for curves, with a function of two variables: liveness and
// self-assignment, then measure, charge and write. Moving the write ahead of the charge would let
// a refused surface into the model.
CASCaptureSurfaceProxy& CASCaptureSurfaceProxy::Assign(const CASConstCaptureSurfaceProxy& other)
{
    if (!CheckAlive(m_surface != nullptr && other.GetObject() != nullptr) || &other == this)
        return *this;
    const Math::IBinaryFunction& function = other.GetObject()->GetValue();
    std::size_t bytes = 0;
    if (!MeasureFunction(function, bytes) || !m_charge.Replace(bytes))
    {
        RefuseForMemory();
        return *this;
    }
    m_surface->SetValue(function);
    return *this;
}

bool CASCaptureSurfaceProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    CASTypeRegistration r(engine, NameOr(name, "Surface"));
    r.Method("double opCall(double,double)const", asMETHOD(CASConstCaptureSurfaceProxy, Call));
    // ConstSurface is needed here and in the second opAssign, so it must be registered before
    // Surface and its named variants.
    r.CastTo("ConstSurface");
    r.Method("Surface &opAssign(const Surface &in)", asMETHOD(CASCaptureSurfaceProxy, Assign));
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

void CASConstActionProxy::Call()
{
    if (CheckAlive(m_action != nullptr))
        m_action->Execute();
}

// Actions have a single script type, without a separate const one, so a named variant converts
// straight to Action, which must be registered first.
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
