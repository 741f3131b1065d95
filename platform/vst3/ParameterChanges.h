#pragma once

// IParameterChanges and its queues, for the audio thread: everything is allocated at construction
// (a pool of queues for the given number of parameters, each with room for a fixed number of
// points, and an index from identifier to queue), so filling and emptying allocate nothing.
//
// A queue keeps its points in order of sample offset; a point at an offset already present
// replaces that point's value. When a queue is full, a point at or after the last one takes the
// last one's place, so the parameter still ends on the newest value; an earlier one is refused.
// When every queue is in use, a new identifier gets no queue (null).
//
// Not thread-safe: filled and read by one thread at a time.

#include "platform/vst3/FObject.h"
#include "platform/vst3/IParameterChanges.h"

namespace Steinberg::Vst
{

class ParameterValueQueue : public IParamValueQueue
{
public:
    static constexpr int32 kDefaultMaxPoints = 16;

    explicit ParameterValueQueue(ParamID id = kNoParamId, int32 maxPoints = kDefaultMaxPoints);
    ParameterValueQueue(const ParameterValueQueue&) = delete;
    ParameterValueQueue& operator=(const ParameterValueQueue&) = delete;
    virtual ~ParameterValueQueue();

    // A queue belongs to its ParameterChanges, which deletes it: the counting does nothing.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    ParamID PLUGIN_API getParameterId() override { return m_id; }
    int32 PLUGIN_API getPointCount() override { return m_count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    void setParamID(ParamID id) { m_id = id; }
    int32 getMaxPoints() const { return m_maxPoints; }
    void clear() { m_count = 0; }

private:
    struct SPoint
    {
        int32 offset;
        ParamValue value;
    };

    ParamID m_id;
    SPoint* m_points;
    int32 m_maxPoints;
    int32 m_count = 0;
};

class ParameterChanges : public IParameterChanges
{
public:
    explicit ParameterChanges(int32 maxParameters = 0,
                              int32 maxPointsPerQueue = ParameterValueQueue::kDefaultMaxPoints);
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;
    virtual ~ParameterChanges();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    // Deletes the set at 0.
    uint32 PLUGIN_API release() override;

    int32 PLUGIN_API getParameterCount() override { return m_used; }
    // Null outside [0, getParameterCount()).
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    // The queue of the identifier, taken from the pool when absent; null when the pool is used up.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

    int32 getMaxParameters() const { return m_maxParameters; }
    // Drops every queue (empties them and gives them back to the pool).
    void clearQueue();

private:
    int32 findSlot(ParamID id) const;

    ParameterValueQueue** m_queues;
    int32 m_maxParameters;
    int32 m_used = 0;
    // Open addressing from identifier to queue index + 1 (0 = free); size a power of two.
    int32* m_slots;
    uint32 m_slotMask;
    // The slot each queue in use took (slots never move until clearQueue).
    int32* m_queueSlots;
    FRefCount m_refCount;
};

} // namespace Steinberg::Vst
