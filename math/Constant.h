/*
 * Wraps a plain double in each of the three math interfaces, so that code working with function
 * objects can take a fixed number without a special case. The number comes from the constructor,
 * SetValue or DeSerializeFrom, and GetValue returns it without looking at its arguments. The
 * classes share no state and hold no pointers, so a member-wise copy is a complete, independent
 * object.
 */
#pragma once

// Math objects that hold one number and give it back whatever is asked: a constant, a flat curve
// and a flat surface. Each stores its number under "value"; a full read without it resets the
// value to 0 and fails, an incremental one keeps it.

#include "math/FunctionInterfaces.h"

namespace Velto::Math
{

class CConstant : public IConstant
{
public:
    // Explicit, so a bare double does not silently become a math object.
    explicit CConstant(double value = 0.0) : m_value(value) {}
    CConstant(const CConstant&) = default;
    CConstant& operator=(const CConstant&) = default;
    ~CConstant() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue() const override { return m_value; }
    IConstant* Clone() const override { return new CConstant(*this); }

    // A plain write without a lock, so it must not overlap a GetValue of the same object on
    // another thread.
    void SetValue(double value) { m_value = value; }

private:
    double m_value;
};

class CConstantFunction : public IFunction
{
public:
    explicit CConstantFunction(double value = 0.0) : m_value(value) {}
    CConstantFunction(const CConstantFunction&) = default;
    CConstantFunction& operator=(const CConstantFunction&) = default;
    ~CConstantFunction() override = default;

    // Compares the numbers exactly, with no tolerance: curves built from 0.1 + 0.2 and from 0.3
    // differ, 0.0 equals -0.0, and a curve holding NaN is unequal even to itself.
    bool operator==(const CConstantFunction& other) const { return m_value == other.m_value; }
    bool operator!=(const CConstantFunction& other) const { return m_value != other.m_value; }

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue(double /*x*/) const override { return m_value; }
    IFunction* Clone() const override { return new CConstantFunction(*this); }

    void SetValue(double value) { m_value = value; }
    // Gives the number without a dummy argument to callers that hold the concrete class.
    double GetConstantValue() const { return m_value; }

private:
    double m_value;
};

class CConstantBinaryFunction : public IBinaryFunction
{
public:
    explicit CConstantBinaryFunction(double value = 0.0) : m_value(value) {}
    CConstantBinaryFunction(const CConstantBinaryFunction&) = default;
    CConstantBinaryFunction& operator=(const CConstantBinaryFunction&) = default;
    ~CConstantBinaryFunction() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue(double /*x*/, double /*y*/) const override { return m_value; }
    // A later SetValue on either the copy or the source leaves the other unchanged.
    IBinaryFunction* Clone() const override { return new CConstantBinaryFunction(*this); }

    void SetValue(double value) { m_value = value; }
    double GetConstantValue() const { return m_value; }

private:
    double m_value;
};

} // namespace Velto::Math

// Stored state finds its class through these ids, so changing one cuts the link to state already
// written.
VELTO_TYPE_INFO(Velto::Math::CConstant, "CConstant", "{8794ACBA-1CC8-4ab8-902F-3A2C352E66CE}")
VELTO_TYPE_INFO(Velto::Math::CConstantFunction, "CConstantFunction", "{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}")
VELTO_TYPE_INFO(Velto::Math::CConstantBinaryFunction, "CConstantBinaryFunction",
                "{D21815E0-885C-4996-B493-90E08E953055}")
