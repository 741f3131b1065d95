#pragma once

// A state record that a running plug-in refused. The plug-in goes on with its own values, but the
// record is not its to lose: as long as the plug-in writes what it wrote right after it refused
// the record (nobody has changed it since), saving writes the record back as it came instead of
// the plug-in's own state. Once the plug-in writes something else, its own state is saved and the
// record is forgotten.
//
// Record is the kind of kept state a format has for a plug-in that is missing (it keeps every key
// of what it reads and writes them back in the plug-in's order).
//
// Threads: the thread that saves and restores the plug-in's state.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"
#include "serialization/RecordKeyCopier.h"

#include <functional>
#include <memory>

namespace Velto::Serialization
{

template <class Record>
class TRefusedRecord
{
public:
    // How the plug-in writes its own state.
    using WriteOwn = std::function<bool(IWriteDataStream&)>;

    // After the plug-in refused `stream`: keeps the record (an incremental one over what was kept,
    // or over what the plug-in writes now) and what the plug-in writes now.
    void Keep(const IReadDataStream& stream, const WriteOwn& writeOwn)
    {
        CMemDataObject own;
        m_ownKnown = writeOwn(own);
        if (m_record == nullptr || !stream.IsIncremental())
        {
            m_record = std::make_unique<Record>();
            if (stream.IsIncremental())
                m_record->DeSerializeFrom(own);
        }
        m_record->DeSerializeFrom(stream);
        m_own = own;
    }
    void Forget() { m_record.reset(); }
    bool IsKept() const { return m_record != nullptr; }
    const Record* GetRecord() const { return m_record.get(); }

    // What the plug-in's state is saved as: the kept record while it stands (see WriteKept), else
    // the plug-in's own state. True when the stream took it.
    bool Write(IWriteDataStream& stream, const WriteOwn& writeOwn)
    {
        bool written = false;
        return WriteKept(stream, writeOwn, written) ? written : writeOwn(stream);
    }

    // Writes the kept record, with `written` receiving the stream's answer, while the plug-in still
    // writes what it wrote when it refused the record (or could not write its state then, nor
    // since). Otherwise the record is forgotten and the answer is false: the caller writes the
    // plug-in's own state.
    bool WriteKept(IWriteDataStream& stream, const WriteOwn& writeOwn, bool& written)
    {
        if (m_record == nullptr)
            return false;
        if (m_ownKnown ? !CRecordKeyCopier::Matches(m_own, CWriteThrough(writeOwn)) : IsWritable(writeOwn))
        {
            m_record.reset();
            return false;
        }
        written = m_record->SerializeTo(stream);
        return true;
    }

private:
    class CWriteThrough final : public ISerialize
    {
    public:
        explicit CWriteThrough(const WriteOwn& write) : m_write(write) {}
        bool SerializeTo(IWriteDataStream& stream) const override { return m_write(stream); }

    private:
        const WriteOwn& m_write;
    };

    static bool IsWritable(const WriteOwn& writeOwn)
    {
        CMemDataObject own;
        return writeOwn(own);
    }

    std::unique_ptr<Record> m_record;
    // What the plug-in wrote right after it refused the record, and whether it could.
    CMemDataObject m_own;
    bool m_ownKnown = false;
};

} // namespace Velto::Serialization
