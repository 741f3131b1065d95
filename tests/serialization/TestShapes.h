#pragma once

// Small polymorphic objects registered with the type registry, for the type serializer and the
// named typed pointer tests. Live counts catch leaks and objects freed twice.

#include "core/DataStream.h"
#include "core/ObjectsFactory.h"
#include "core/TypeInfo.h"

namespace SerializationTest
{

using namespace Velto::Serialization;

class IShape : public virtual ITypeSerializable
{
public:
    virtual IShape* Clone() const = 0;
    virtual double Size() const = 0;
};

template <int Tag>
class TShape : public virtual IShape
{
public:
    static inline int live = 0;
    TShape() { ++live; }
    explicit TShape(double size) : m_size(size) { ++live; }
    TShape(const TShape& other) : m_size(other.m_size) { ++live; }
    ~TShape() override { --live; }

    IShape* Clone() const override { return new TShape(*this); }
    double Size() const override { return m_size; }
    const char* GetTypeId() const override;
    bool SerializeTo(IWriteDataStream& stream) const override { return stream.WriteDouble("size", m_size); }
    bool DeSerializeFrom(const IReadDataStream& stream) override { return stream.ReadDouble("size", m_size); }

private:
    double m_size = 0;
};

using CSquare = TShape<0>;
using CCircle = TShape<1>;
// Registered nowhere: a stored id that no factory knows.
using CUnknown = TShape<2>;
// Names no class.
class CNameless : public TShape<3>
{
public:
    const char* GetTypeId() const override { return nullptr; }
};

} // namespace SerializationTest

VELTO_TYPE_INFO(SerializationTest::IShape, "Test::IShape", "{18376AC6-B280-4877-B718-D18EF1045FCD}")
VELTO_TYPE_INFO(SerializationTest::CSquare, "Test::CSquare", "{A37FD3A5-8E8D-4B32-81AD-EB23E79C125E}")
VELTO_TYPE_INFO(SerializationTest::CCircle, "Test::CCircle", "{6C6774CF-461D-4929-8A13-99DE60D0E54D}")
VELTO_TYPE_INFO(SerializationTest::CUnknown, "Test::CUnknown", "{9CF92E22-D01D-4DB2-954D-9AC1412C6BF7}")
VELTO_TYPE_INFO(SerializationTest::TShape<3>, "Test::CNameless", "{9CF92E22-D01D-4DB2-954D-9AC1412C6BF8}")

template <int Tag>
const char* SerializationTest::TShape<Tag>::GetTypeId() const
{
    return Velto::Runtime::TTypeInfo<TShape<Tag>>::TypeId;
}

namespace SerializationTest
{

// A stream that holds only what changed: a missing key means "unchanged".
template <class Base>
class TIncremental : public Base
{
public:
    using Base::Base;
    bool IsIncremental() const override { return true; }
};

} // namespace SerializationTest
