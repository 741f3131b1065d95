/*
 * Writes or reads the current value of one model object as one keyed stream entry. Both functions
 * test the object's interfaces in the same order (parameter, string, curve, surface, custom
 * property, group) and stop at the first that answers, so the order decides how an object with
 * several interfaces is stored. Functions and property values are read into temporary objects and
 * handed to the capture object by reference. Groups go through the group content serializers, and
 * writing and reading share a per-thread counter that limits how deep they nest.
 */
#include "datamodel/ModelObjectValue.h"

#include "core/TypeSerializer.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ObjectsGroup.h"
#include "datamodel/ObjectsGroupContentSerializer.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "math/FunctionInterfaces.h"
#include "serialization/MemDataObject.h"

#include <memory>

namespace Velto::DataModel
{

namespace
{

using Runtime::QueryInterface;

// Depth of the group entries being written or read on this thread.
thread_local int t_groupDepth = 0;

// Counts one group level for as long as it lives, so each return path gives the level back. The
// constructor counts first and the test comes after: the 16th nested group sees 16 > 16 and
// passes, the 17th sees 17 and is refused. A copy would count down twice for one count up, hence
// the deleted copy operations.
class CGroupDepth
{
public:
    CGroupDepth() { ++t_groupDepth; }
    ~CGroupDepth() { --t_groupDepth; }
    CGroupDepth(const CGroupDepth&) = delete;
    CGroupDepth& operator=(const CGroupDepth&) = delete;
    bool IsTooDeep() const { return t_groupDepth > kMaxObjectsGroupDepth; }
};

// Tells a present child that failed to read from a missing one.
class CReadWitness final : public virtual Serialization::IDeSerialize
{
public:
    explicit CReadWitness(Serialization::IDeSerialize& reader) : m_reader(reader) {}
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        // Set before the read, so that a child which is present but fails halfway still counts as
        // reached.
        m_reached = true;
        return m_reader.DeSerializeFrom(stream);
    }
    bool WasReached() const { return m_reached; }

private:
    Serialization::IDeSerialize& m_reader;
    bool m_reached = false;
};

// Reads a typed child into a new object; null when the entry is missing or cannot be created.
template <class I> std::unique_ptr<I> ReadTyped(const Serialization::IReadDataStream& stream, const char* key)
{
    I* object = nullptr;
    Serialization::TRuntimeDeSerializer<I> reader(&object);
    const bool read = stream.ReadObject(key, reader);
    // Ownership is taken before the result is looked at, so an object that was created but whose
    // content failed to read is freed here.
    std::unique_ptr<I> result(object);
    if (!read)
        result.reset();
    return result;
}

// Sets a function or property object from its typed entry, or resets it to the default.
template <class ICapture, class I, class Default>
void ReadObjectValue(const Serialization::IReadDataStream& stream, const char* key, ICapture& capture,
                     Default getDefault)
{
    std::unique_ptr<I> value = ReadTyped<I>(stream, key);
    // The object read dies when this function returns, so the capture object has to keep a copy of
    // its own, as the input factories do by cloning.
    if (value != nullptr)
        capture.SetValue(*value);
    else if (!stream.IsIncremental())
        capture.SetValue(getDefault(capture.GetInfo()));
}

} // namespace

bool SerializeModelObjectValue(Serialization::IWriteDataStream& stream, const char* key,
                               const Runtime::IDynamicObject* object)
{
    if (object == nullptr)
        return false;
    if (const auto* param = QueryInterface<IConstCaptureParam>(object))
        return stream.WriteDouble(key, param->GetValue());
    if (const auto* text = QueryInterface<IConstCaptureString>(object))
        return stream.WriteString(key, text->GetValue());
    if (const auto* curve = QueryInterface<IConstCaptureCurve>(object))
        return stream.WriteObject(key, Serialization::CTypeSerializer(&curve->GetValue()));
    if (const auto* surface = QueryInterface<IConstCaptureSurface>(object))
        return stream.WriteObject(key, Serialization::CTypeSerializer(&surface->GetValue()));
    if (const auto* property = QueryInterface<IConstCaptureCustomProperty>(object))
        return stream.WriteObject(key, Serialization::CTypeSerializer(&property->GetValue()));
    if (const auto* group = QueryInterface<IConstObjectsGroup>(object))
    {
        CGroupDepth depth;
        // The level is already counted here, and it stays counted while the content below is
        // written.
        if (depth.IsTooDeep())
            return false;
        return stream.WriteObject(key, CObjectsGroupContentSerializer(group));
    }
    return false;
}

bool DeserializeModelObjectValue(const Serialization::IReadDataStream& stream, const char* key,
                                 Runtime::IDynamicObject* object)
{
    if (object == nullptr)
        return false;
    const bool incremental = stream.IsIncremental();
    if (auto* param = QueryInterface<ICaptureParam>(object))
    {
        double value = 0.0;
        if (stream.ReadDouble(key, value))
            param->SetValue(value);
        else if (!incremental)
            param->SetValue(param->GetInfo().GetDefault());
        return true;
    }
    if (auto* text = QueryInterface<ICaptureString>(object))
    {
        char* value = nullptr;
        if (stream.ReadString(key, value))
        {
            // The stream hands over a new array; the owner frees it with delete[] once SetValue is
            // done, also if SetValue throws.
            std::unique_ptr<char[]> owned(value);
            text->SetValue(value);
        }
        else if (!incremental)
        {
            text->SetValue(text->GetInfo().GetDefaultValue());
        }
        return true;
    }
    if (auto* curve = QueryInterface<ICaptureCurve>(object))
    {
        // The explicit return type keeps the default a reference; a deduced one would try to
        // return the interface by value.
        ReadObjectValue<ICaptureCurve, Math::IFunction>(
            stream, key, *curve,
            [](const Objects::IConstCurveInfo& info) -> const Math::IFunction&
            { return info.GetDefaultFunction(); });
        return true;
    }
    if (auto* surface = QueryInterface<ICaptureSurface>(object))
    {
        ReadObjectValue<ICaptureSurface, Math::IBinaryFunction>(
            stream, key, *surface,
            [](const Objects::IConstSurfaceInfo& info) -> const Math::IBinaryFunction&
            { return info.GetDefaultFunction(); });
        return true;
    }
    if (auto* property = QueryInterface<ICaptureCustomProperty>(object))
    {
        ReadObjectValue<ICaptureCustomProperty, Objects::IDynamicPropertyValue>(
            stream, key, *property,
            [](const Objects::IConstCustomPropertyInfo& info) -> const Objects::IDynamicPropertyValue&
            { return info.GetDefaultValue(); });
        return true;
    }
    if (auto* group = QueryInterface<IObjectsGroup>(object))
    {
        CGroupDepth depth;
        if (depth.IsTooDeep())
            return false;
        CObjectsGroupContentDeSerializer reader(group);
        CReadWitness witness(reader);
        // The result is ignored on purpose of the witness: a group entry that was reached keeps
        // whatever its reader managed to set, and the reset below is left to entries that were not
        // there.
        stream.ReadObject(key, witness);
        if (!witness.WasReached() && !incremental)
        {
            // No entry: every member goes back to its default.
            Serialization::CMemDataObject empty;
            reader.DeSerializeFrom(empty);
        }
        return true;
    }
    return false;
}

} // namespace Velto::DataModel
