/*
 * Wraps plain functions of one or two doubles as objects, so that they can be evaluated, cloned,
 * stored and created through the math interfaces. The function is a template argument, which makes
 * each one a class of its own and leaves the objects without state. Two tables of names and class
 * ids generate the type information and accessor declarations here, and the factories and accessor
 * bodies in the source file. A function added to a table therefore gets all of these together,
 * provided FunctionsLibrary defines a function of that name.
 */
#pragma once

// The library functions as math objects: `TFunction<&FunctionsLibrary::X>` (27 functions of one
// variable) and `TBinaryFunction<&FunctionsLibrary::X>` (21 of two variables). They hold nothing
// and store nothing but their class id. Each has one process-wide shared instance, made on first
// use and kept until the program ends (GetIdentityFunction, GetAverageBinaryFunction, ...). Users
// hold a shared instance without ownership and never change or delete it; they Clone it when they
// need an object of their own.
//
// Threads: any thread may evaluate any of them; the first call of an accessor is thread-safe.

#include "math/FunctionInterfaces.h"
#include "math/FunctionsLibrary.h"

namespace Velto::Math
{

// IFunction is a virtual base here, so a pointer to IFunction cannot be turned back into a
// TFunction with static_cast; that needs dynamic_cast.
template <UnaryLibraryFunction F> class TFunction : public virtual IFunction
{
public:
    // Clone and the static shared instance both rely on this constructor.
    TFunction() = default;
    TFunction(const TFunction&) = default;
    ~TFunction() override = default;

    // With no state there is nothing to write, and true tells the caller that this counts as
    // success.
    bool SerializeTo(Serialization::IWriteDataStream& /*stream*/) const override { return true; }
    // Leaves the stream unread and the object unchanged, for full and incremental reads alike. The
    // function is fixed by the class, so reading a different function requires an object of
    // another class.
    bool DeSerializeFrom(const Serialization::IReadDataStream& /*stream*/) override { return true; }
    // Each F needs its own type information, which the table expansion below the classes supplies.
    // An instantiation with a function outside the table has none from here.
    const char* GetTypeId() const override { return Runtime::TTypeInfo<TFunction>::TypeId; }
    // F is known at compile time, so it is called directly and not through a stored pointer.
    // Nothing is checked on top of F: SquareRoot(-4) gives 0 because SquareRoot handles it, while
    // Log(-1) gives NaN.
    double GetValue(double x) const override { return F(x); }
    // Returns a new object that the caller must delete, even when called on the shared instance.
    // There is no state to copy, so default construction gives an equal object.
    IFunction* Clone() const override { return new TFunction(); }
};

// Counterpart of TFunction for two variables, with IBinaryFunction as an ordinary base. It serves
// both as an operand and as the combine function of a combination.
template <BinaryLibraryFunction F> class TBinaryFunction : public IBinaryFunction
{
public:
    TBinaryFunction() = default;
    TBinaryFunction(const TBinaryFunction&) = default;
    ~TBinaryFunction() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& /*stream*/) const override { return true; }
    // Succeeds without touching the stream, since the class alone determines the function.
    bool DeSerializeFrom(const Serialization::IReadDataStream& /*stream*/) override { return true; }
    const char* GetTypeId() const override { return Runtime::TTypeInfo<TBinaryFunction>::TypeId; }
    // The order of arguments matters for functions such as Difference, Division and Modulo: (5, 3)
    // gives 2 with Difference, and (-7.9, 3.2) gives -1 with Modulo, from -7 % 3. As a combine
    // function it receives the first operand's value as x.
    double GetValue(double x, double y) const override { return F(x, y); }
    // Owners such as the combinations call this on the shared average to get an instance they may
    // delete.
    IBinaryFunction* Clone() const override { return new TBinaryFunction(); }
};

} // namespace Velto::Math

// The library in registration order: X(name, class id).
#define VELTO_MATH_UNARY_LIBRARY(ENTRY)                                                                      \
    ENTRY(Identity, "{83A9F6B1-2360-44f2-9EA2-C0A75A47A554}")                                                \
    ENTRY(Negate, "{69196412-EAD8-45aa-B0F6-BD128B2E5E8E}")                                                  \
    ENTRY(Square, "{F31A0DDB-1670-420a-AA0B-4AED41271DBC}")                                                  \
    ENTRY(SquareRoot, "{9BA5267D-D300-4315-8C25-BDF46423F139}")                                              \
    ENTRY(Exp, "{40211AEA-B310-4254-BE94-B7E5B99CE707}")                                                     \
    ENTRY(Log, "{7367BBAB-A156-48b9-A512-4F1912C56839}")                                                     \
    ENTRY(NormExp, "{FB1F81BF-F8E7-40ba-8EBE-403988A2E994}")                                                 \
    ENTRY(NormLog, "{94E073D9-BACD-49be-B08C-A70980F5E84E}")                                                 \
    ENTRY(NormExp1, "{8D0E0F88-5C79-4f48-AD24-1C6BE1A8904B}")                                                \
    ENTRY(NormLog1, "{10DF14BD-357A-4458-905B-369AD2FD8B21}")                                                \
    ENTRY(NormExp2, "{47C095AC-4502-4b60-97D3-B3D3F3A7A87A}")                                                \
    ENTRY(NormLog2, "{716AB1B3-FEA8-4dec-B3EA-99B1CCDF852D}")                                                \
    ENTRY(NormExp3, "{F9CA1474-22AE-400b-AFC8-D9A077738A81}")                                                \
    ENTRY(NormLog3, "{7F4CF089-3DF2-40e4-83F3-736603B40160}")                                                \
    ENTRY(TodB, "{9C5BC273-DBD2-4900-B2C7-BAA8A4284487}")                                                    \
    ENTRY(FromdB, "{18C4A2D7-BD79-486a-B12E-B21F32FBBF0F}")                                                  \
    ENTRY(Not, "{F6D3F1CB-9FC7-414e-A0EF-A5D60928AC52}")                                                     \
    ENTRY(Cos, "{8D84EA0E-1D78-4169-96A2-A6C37A8ACD46}")                                                     \
    ENTRY(Sin, "{50F1B4E0-13CD-42b1-AD49-4D63F0CF2432}")                                                     \
    ENTRY(Tan, "{4E0F4888-B561-4e5a-9563-315B667D1E18}")                                                     \
    ENTRY(Cosh, "{83C7C189-D7BB-4b92-899F-892D82545E44}")                                                    \
    ENTRY(Sinh, "{07429AE8-D018-4df8-B2F3-C9534773818F}")                                                    \
    ENTRY(Tanh, "{37350F24-0D6A-43ac-BAF2-EC78838DA237}")                                                    \
    ENTRY(Floor, "{D40F8690-718C-4618-8C0F-0557C0DE4093}")                                                   \
    ENTRY(Ceil, "{BC7532AE-67AC-4498-9173-B49FBADBBCD8}")                                                    \
    ENTRY(Round, "{D5FB4F0A-614D-422e-877F-87FB9894ADCB}")                                                   \
    ENTRY(Abs, "{7D162F87-5903-4052-9DE6-1A40211A5812}")

// ENTRY names a macro that is applied to each row, so one list yields registrations, type
// information, declarations and definitions. A row needs a function of that name in
// FunctionsLibrary and an id used by no other class. Stored objects are identified by the id, so
// changing one cuts the link to existing data, and moving a row changes the registration order.
// Each row but the last must end in a continuation backslash.
#define VELTO_MATH_BINARY_LIBRARY(ENTRY)                                                                     \
    ENTRY(Average, "{9038848C-7E52-4f6e-AE4A-ED90434DA85A}")                                                 \
    ENTRY(Max, "{B48E24EF-CB0D-4bc6-B55E-370474A89CE7}")                                                     \
    ENTRY(Min, "{95C6E20A-3D3C-4087-AE9E-33900A0BE55C}")                                                     \
    ENTRY(Sum, "{A5E6BA89-DBC5-4659-BCAB-6CAD11C0FDB3}")                                                     \
    ENTRY(Difference, "{B32E9916-D75D-4a9f-B240-C07B49A87E16}")                                              \
    ENTRY(Product, "{6CD1764A-CCA1-4872-B522-E5D286388A08}")                                                 \
    ENTRY(Power, "{F9BD87B6-6B43-4678-BF35-84EB34DC47C2}")                                                   \
    ENTRY(Division, "{B5669294-5F80-4c67-B405-5D4B61363532}")                                                \
    ENTRY(Module, "{5300A115-1DD0-4694-B21A-6D6E1232AF8A}")                                                  \
    ENTRY(Distance, "{9704DD1D-629D-45ea-AB62-D54657D47EC9}")                                                \
    ENTRY(Equality, "{63B8D979-D152-438a-87B6-B48231AA2B6E}")                                                \
    ENTRY(NotEqual, "{BA4B3571-18B4-41af-90BE-C43889CFB186}")                                                \
    ENTRY(LowerThan, "{A8DC6D2E-36B4-4c13-859A-A79594E40ABA}")                                               \
    ENTRY(LowerThanEqual, "{AEE0F237-8EEC-43fc-B440-EFA3DC05AA2E}")                                          \
    ENTRY(GreaterThan, "{7C4EE5B2-03D0-4d5c-A040-35E565535C0A}")                                             \
    ENTRY(GreaterThanEqual, "{1840E00F-B2A7-46e7-B48B-79ECC2E61AEA}")                                        \
    ENTRY(And, "{CB069C1A-0CF5-46e2-B43F-E0DDDCDC739F}")                                                     \
    ENTRY(Or, "{31547569-62DE-4f2d-817B-E272ACD7E188}")                                                      \
    ENTRY(Modulo, "{531FD5C1-F795-41af-8E20-BB3B4C1DAEA4}")                                                  \
    ENTRY(X, "{665E9CCB-3130-40d1-A010-CF45501EF826}")                                                       \
    ENTRY(Y, "{5B8476AC-CC3B-4cd5-9F3B-3AB71CE7E2D0}")

// #Name turns the row's name into text, so Square gives the type name
// "TFunction<&FunctionsLibrary::Square>". The class has a single template argument and so no
// comma, which lets it pass as one macro argument.
#define VELTO_MATH_UNARY_TYPE_INFO(Name, Id)                                                                 \
    VELTO_TYPE_INFO(Velto::Math::TFunction<&Velto::Math::FunctionsLibrary::Name>,                            \
                    "TFunction<&FunctionsLibrary::" #Name ">", Id)
#define VELTO_MATH_BINARY_TYPE_INFO(Name, Id)                                                                \
    VELTO_TYPE_INFO(Velto::Math::TBinaryFunction<&Velto::Math::FunctionsLibrary::Name>,                      \
                    "TBinaryFunction<&FunctionsLibrary::" #Name ">", Id)
// Expanded outside the namespace, which is why the macros spell out full names. The helper macros
// are then removed, while the tables stay defined because the source file expands them again.
VELTO_MATH_UNARY_LIBRARY(VELTO_MATH_UNARY_TYPE_INFO)
VELTO_MATH_BINARY_LIBRARY(VELTO_MATH_BINARY_TYPE_INFO)
#undef VELTO_MATH_UNARY_TYPE_INFO
#undef VELTO_MATH_BINARY_TYPE_INFO

namespace Velto::Math
{

// Accessors of the shared instances: the same object on every call, never null.
#define VELTO_MATH_UNARY_ACCESSOR(Name, Id) const IFunction* Get##Name##Function();
// The const result prevents a call to DeSerializeFrom through the pointer, but C++ still allows
// delete on it. A holder must therefore mark the instance as borrowed, as the default
// CFunctionsCombination does.
#define VELTO_MATH_BINARY_ACCESSOR(Name, Id) const IBinaryFunction* Get##Name##BinaryFunction();
// The macros are undefined after use so that the source file can define the same names again, this
// time with function bodies.
VELTO_MATH_UNARY_LIBRARY(VELTO_MATH_UNARY_ACCESSOR)
VELTO_MATH_BINARY_LIBRARY(VELTO_MATH_BINARY_ACCESSOR)
#undef VELTO_MATH_UNARY_ACCESSOR
#undef VELTO_MATH_BINARY_ACCESSOR

} // namespace Velto::Math
