#pragma once

// The values of a core's input curves, surfaces and custom properties in its state, one nested
// object per collection:
//   "count"  the number of objects (nothing at all is written for an empty collection)
//   "obj<k>" object k, k from 0, as a typed record ("isNull", "type", its own fields)
// Reading goes by the collection's own count: extra stored objects are ignored. A missing or
// unreadable object resets its element to the description's default on a full stream and leaves
// it alone on an incremental one; an incremental entry without "type" updates a copy of the
// element's current value. Each new value is installed through the factory, which keeps the value
// it replaces for as long as the audio side uses it.
//
// A custom property value made while reading (or installed as default) is first handed to a
// post-creation callback, which connects it to the plug-in's host context.
//
// Threads: the thread that saves or restores the state; values cross to the audio side only
// through the factories' locks.

#include "audio/plugin/TypeDeSerializerTester.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "core/TypeSerializer.h"
#include "datamodel/ControlInterfaces.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "datamodel/ValueKind.h"

#include <memory>
#include <string>
#include <type_traits>

namespace Velto::Audio::Plugin
{

// Told of each value made while reading: Connect with the description of the object about to be
// read, then Execute with every new value.
template <class V, class Info>
class IPostCreateCallBack : public virtual Core::TIArgCommand<V>, public virtual Core::TIConnect<Info const>
{
};

namespace Detail
{

inline std::string ObjectKey(int index)
{
    return "obj" + std::to_string(index);
}

// The typed record under `key` kept whole, as it came, when it cannot be used as it stands (its
// type names no class that can be made, its content is stored under another type's key, its kind
// refused it, or `problem` says why the value read from it cannot be used), and reported to the
// hosting message log; null for a null record or one that holds nothing.
DataModel::Objects::IDynamicPropertyValue* KeepUnusableRecord(const Serialization::IReadDataStream& stream,
                                                              const char* key, const char* problem);
// Why a value just read cannot use its record as it stands (IRecordProblem); "" when it can.
const char* GetRecordProblem(const DataModel::Objects::IDynamicPropertyValue& value);
// Hands a value that keeps them (IRecordExtras) what the whole typed record under `key` held
// beside its content.
void KeepRecordExtras(const Serialization::IReadDataStream& stream, const char* key,
                      DataModel::Objects::IDynamicPropertyValue& value);
// Writes a value as a typed record: a kept record as it came, any other through CTypeSerializer,
// followed by the extras it keeps.
bool WriteTypedRecord(Serialization::IWriteDataStream& stream, const char* key,
                      const DataModel::Objects::IDynamicPropertyValue* value);

} // namespace Detail

template <class T, class Factories> class TInputObjectsSerializer : public virtual Serialization::ISerialize
{
public:
    explicit TInputObjectsSerializer(const Factories& factories) : m_factories(factories) {}

    // True when "count" and every object were written; an empty collection writes nothing.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        const int count = m_factories.GetCount();
        if (count == 0)
            return true;
        bool ok = stream.WriteInt("count", count);
        for (int k = 0; k < count; ++k)
        {
            // A snapshot taken under the factory's lock, never the object the audio side uses.
            std::unique_ptr<typename DataModel::TValueKind<T>::Object> copy(
                m_factories.GetAt(k).CreateValue());
            if constexpr (std::is_same_v<typename DataModel::TValueKind<T>::Object,
                                         DataModel::Objects::IDynamicPropertyValue>)
                ok = Detail::WriteTypedRecord(stream, Detail::ObjectKey(k).c_str(), copy.get()) && ok;
            else
                ok = stream.WriteObject(Detail::ObjectKey(k).c_str(),
                                        Serialization::CTypeSerializer(copy.get())) &&
                     ok;
        }
        return ok;
    }

private:
    const Factories& m_factories;
};

template <class T, class Factories>
class TInputObjectsDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    using Kind = DataModel::TValueKind<T>;
    using Object = typename Kind::Object;
    using Factory = typename Factories::Factory;
    using Info = std::remove_cvref_t<decltype(std::declval<Factory&>().GetInfo())>;
    using Callback = IPostCreateCallBack<Object*, Info>;

    // The callback (borrowed) may be null.
    TInputObjectsDeSerializer(Factories& factories, Callback* callback = nullptr)
        : m_factories(factories), m_callback(callback)
    {
    }

    // True when "count" was present, otherwise the stream's IsIncremental; single objects that fail
    // do not change the answer.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        const int count = m_factories.GetCount();
        if (count == 0)
            return true;
        const bool incremental = stream.IsIncremental();
        std::int32_t stored = 0;
        const bool hasCount = stream.ReadInt("count", stored);
        for (int k = 0; k < count; ++k)
            ReadObject(stream, k, incremental);
        return hasCount || incremental;
    }

    // False when an update of an incremental stream could not be read into the current value
    // (a kept record is never read into): that value still stands, and only a whole state can
    // replace it.
    bool AppliedEveryUpdate() const { return !m_unapplied; }

private:
    void ReadObject(const Serialization::IReadDataStream& stream, int index, bool incremental)
    {
        Factory& factory = m_factories.GetFactory(index);
        const std::string key = Detail::ObjectKey(index);

        Serialization::CTypeDeSerializerTester probe;
        stream.ReadObject(key.c_str(), probe);
        Object* value = nullptr;
        if (probe.IsVisited() && incremental && !probe.HasType())
            value = factory.CreateValue();
        if (m_callback != nullptr)
            m_callback->Connect(factory.GetInfo());

        Serialization::TRuntimeDeSerializer<Object> reader(&value, m_callback);
        bool read = stream.ReadObject(key.c_str(), reader);
        if constexpr (std::is_same_v<Object, DataModel::Objects::IDynamicPropertyValue>)
        {
            // A property record that cannot be used as it stands (a class this build cannot make,
            // content stored for another class, a value that cannot take what it holds) is kept
            // whole in a full state, so that saving again loses nothing.
            const char* problem = read && value != nullptr ? Detail::GetRecordProblem(*value) : "";
            // An update that would make the record unusable leaves the value standing: only the
            // whole state can give the kept record back.
            if (incremental && problem[0] != '\0')
                read = false;
            if (!incremental && (!read || problem[0] != '\0'))
            {
                if (Object* kept = Detail::KeepUnusableRecord(stream, key.c_str(), problem))
                {
                    delete value;
                    value = kept;
                    read = true;
                }
            }
        }
        if (!read)
        {
            // A failed update leaves the current value; a full stream falls back to the default.
            if (incremental && probe.IsVisited())
                m_unapplied = true;
            delete value;
            value = nullptr;
            if (!incremental)
            {
                value = Kind::MakeCopy(Detail::GetDefaultValueOf(factory.GetInfo()));
                if (m_callback != nullptr)
                    m_callback->Execute(value);
            }
        }
        if constexpr (std::is_same_v<Object, DataModel::Objects::IDynamicPropertyValue>)
        {
            if (value != nullptr && read && !incremental)
                Detail::KeepRecordExtras(stream, key.c_str(), *value);
        }
        if (value != nullptr)
            factory.AdoptValue(*value);
    }

    Factories& m_factories;
    Callback* m_callback;
    bool m_unapplied = false;
};

} // namespace Velto::Audio::Plugin
