#pragma once

// Type records: every type the system names at run time (a class created from stored data, an
// interface one object asks another for) has a readable name and an id, a GUID text of 38
// characters in braces. Ids are never parsed, only compared byte for byte: the letter case of the
// hexadecimal digits is part of the id.
//
// A type gets its record with VELTO_TYPE_INFO, at namespace scope in the header that declares the
// type (so every unit that names the id sees it):
//     VELTO_TYPE_INFO(Velto::Serialization::CDataBuffer, "Serialization::CDataBuffer",
//                     "{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}")
// A type whose name holds a comma (a template of two arguments) goes through an alias first.
// The two texts are constant-initialised: they are valid before any static initialiser runs, so
// units may read each other's ids from their own initialisers in any order.

namespace Velto::Runtime
{

class IRTTypeInfo
{
public:
    virtual const char* GetName() const = 0;
    virtual const char* GetId() const = 0;
    virtual ~IRTTypeInfo() = default;
};

template <class T> class TTypeInfo final : public IRTTypeInfo
{
public:
    // Defined for each type by VELTO_TYPE_INFO; a type without a record fails to link.
    static const char* const TypeName;
    static const char* const TypeId;

    const char* GetName() const override { return TypeName; }
    const char* GetId() const override { return TypeId; }

    // The process-wide record of T, made on first use.
    static const TTypeInfo& GetInstance()
    {
        static const TTypeInfo instance;
        return instance;
    }

private:
    TTypeInfo() = default;
};

} // namespace Velto::Runtime

#define VELTO_TYPE_INFO(Type, NameText, IdText)                                                              \
    template <> inline const char* const ::Velto::Runtime::TTypeInfo<Type>::TypeName = NameText;             \
    template <> inline const char* const ::Velto::Runtime::TTypeInfo<Type>::TypeId = IdText;
