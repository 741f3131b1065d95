/*
 * Gathers parameter changes into pooled queues, each an array of points sorted by offset.
 * addParameterData looks the identifier up through findSlot and returns the queue recorded there,
 * or takes the next one from the pool at m_used. The queues below m_used are therefore in order of
 * first appearance, which is the order getParameterData indexes. clearQueue frees only the slots
 * that were taken, and a queue pointer kept across it may later stand for another parameter.
 */
#include "platform/vst3/ParameterChanges.h"

#include <algorithm>
#include <new>

namespace Steinberg::Vst
{

ParameterValueQueue::ParameterValueQueue(ParamID id, int32 maxPoints) : m_id(id)
{
    m_maxPoints = std::max<int32>(maxPoints, 1);
    m_points = new (std::nothrow) SPoint[static_cast<std::size_t>(m_maxPoints)]{};
    // A maximum of 0 makes addPoint refuse every point, so the missing array is never touched.
    if (m_points == nullptr)
        m_maxPoints = 0;
}

ParameterValueQueue::~ParameterValueQueue()
{
    delete[] m_points;
}

tresult PLUGIN_API ParameterValueQueue::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<IParamValueQueue>(iid, obj, this) || QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    sampleOffset = m_points[index].offset;
    value = m_points[index].value;
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // The first point at a larger offset is where the new one goes.
    int32 at = m_count;
    // Searches from the back, so points arriving in order stop it at once. With offsets 0, 32 and
    // 64, a new 40 ends at index 2.
    while (at > 0 && m_points[at - 1].offset > sampleOffset)
        --at;
    if (at > 0 && m_points[at - 1].offset == sampleOffset)
    {
        m_points[at - 1].value = value;
        index = at - 1;
        return kResultOk;
    }
    if (m_count >= m_maxPoints)
    {
        // m_count is 0 here only when the point array could not be allocated; without that test
        // the write below would go to index -1.
        if (m_count == 0 || at != m_count)
            return kResultFalse;
        // Full: the newest value still wins.
        m_points[m_count - 1] = SPoint{sampleOffset, value};
        index = m_count - 1;
        return kResultOk;
    }
    // Moves the last point first, so none is overwritten before it has been copied.
    for (int32 i = m_count; i > at; --i)
        m_points[i] = m_points[i - 1];
    m_points[at] = SPoint{sampleOffset, value};
    ++m_count;
    index = at;
    return kResultOk;
}

namespace
{

// Gives a power of two, at least 4 and at least twice maxParameters: 100 gives 256. The power of
// two lets a mask wrap the slot number, and the factor of two keeps free slots for findSlot to
// stop at.
uint32 SlotCountFor(int32 maxParameters)
{
    uint32 count = 4;
    while (count < static_cast<uint32>(maxParameters) * 2u && count < (1u << 30))
        count *= 2;
    return count;
}

uint32 Hash(ParamID id)
{
    // Identifiers are often small consecutive numbers or hashes; mix them.
    uint32 h = id * 0x9E3779B1u;
    // The mask in findSlot keeps only low bits, so the better mixed high bits are folded down into
    // them.
    return h ^ (h >> 15);
}

} // namespace

ParameterChanges::ParameterChanges(int32 maxParameters, int32 maxPointsPerQueue)
{
    m_maxParameters = std::clamp<int32>(maxParameters, 0, 1 << 24);
    const uint32 slotCount = SlotCountFor(m_maxParameters);
    m_slotMask = slotCount - 1;
    m_slots = new (std::nothrow) int32[slotCount]{};
    m_queues = new (std::nothrow) ParameterValueQueue*[static_cast<std::size_t>(m_maxParameters)]{};
    m_queueSlots = new (std::nothrow) int32[static_cast<std::size_t>(m_maxParameters)]{};
    if (m_slots == nullptr || m_queues == nullptr || m_queueSlots == nullptr)
    {
        // With a maximum of 0, addParameterData returns null before it uses an array that may be
        // missing.
        m_maxParameters = 0;
        return;
    }
    for (int32 i = 0; i < m_maxParameters; ++i)
    {
        m_queues[i] = new (std::nothrow) ParameterValueQueue(kNoParamId, maxPointsPerQueue);
        if (m_queues[i] == nullptr)
        {
            // The pool shrinks to the queues that exist; addParameterData and the destructor both
            // rely on this count.
            m_maxParameters = i;
            break;
        }
    }
}

ParameterChanges::~ParameterChanges()
{
    if (m_queues != nullptr)
    {
        for (int32 i = 0; i < m_maxParameters; ++i)
            delete m_queues[i];
    }
    delete[] m_queues;
    delete[] m_slots;
    delete[] m_queueSlots;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<IParameterChanges>(iid, obj, this) || QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ParameterChanges::addRef()
{
    return m_refCount.increment();
}

uint32 PLUGIN_API ParameterChanges::release()
{
    const uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    return count;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < m_used ? m_queues[index] : nullptr;
}

// Returns the slot that holds id, or else the first free slot on its path; the caller tells them
// apart by whether the slot is 0. The search steps by one and wraps, so with a mask of 7 slot 7 is
// followed by slot 0.
int32 ParameterChanges::findSlot(ParamID id) const
{
    uint32 slot = Hash(id) & m_slotMask;
    // At most half the slots are taken, so a free one ends every search.
    while (m_slots[slot] != 0 && m_queues[m_slots[slot] - 1]->getParameterId() != id)
        slot = (slot + 1) & m_slotMask;
    return static_cast<int32>(slot);
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    if (m_slots == nullptr || m_maxParameters == 0)
        return nullptr;
    const int32 slot = findSlot(id);
    if (m_slots[slot] != 0)
    {
        index = m_slots[slot] - 1;
        return m_queues[index];
    }
    // Checked only after the lookup, so a parameter that already has a queue still gets it when
    // the pool is used up.
    if (m_used >= m_maxParameters)
        return nullptr;
    ParameterValueQueue* queue = m_queues[m_used];
    // The pooled queue may still carry the identifier of an earlier use, and findSlot compares
    // against it.
    queue->setParamID(id);
    queue->clear();
    m_slots[slot] = m_used + 1;
    m_queueSlots[m_used] = slot;
    index = m_used++;
    return queue;
}

void ParameterChanges::clearQueue()
{
    for (int32 i = 0; i < m_used; ++i)
    {
        // Zeroing slots is sound only because all entries go together; freeing a single one could
        // cut off others whose search path runs through it.
        m_slots[m_queueSlots[i]] = 0;
        m_queues[i]->clear();
    }
    m_used = 0;
}

} // namespace Steinberg::Vst
