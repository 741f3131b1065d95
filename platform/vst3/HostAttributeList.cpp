/*
 * Stores named values in one map of variants and hands them back by kind. A setter replaces
 * whatever the name held, even a value of another kind, and a getter checks the kind first and
 * leaves the caller's outputs untouched when it does not match. Numbers and text are copied out,
 * while binary data is lent as a pointer into the map. The list counts its own references and
 * deletes itself with the last one.
 */
#include "platform/vst3/HostAttributeList.h"

#include "platform/vst3/String.h"

#include <algorithm>
#include <cstring>

namespace Steinberg::Vst
{

tresult PLUGIN_API HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<IAttributeList>(iid, obj, this) || QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostAttributeList::addRef()
{
    return m_refCount.increment();
}

uint32 PLUGIN_API HostAttributeList::release()
{
    const uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    return count;
}

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value)
{
    if (id == nullptr)
        return kInvalidArgument;
    // An existing entry is overwritten, so setInt on a name that held a float makes getFloat fail
    // for it until a float is set again.
    m_values.insert_or_assign(std::string(id), Value(value));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value)
{
    if (id == nullptr)
        return kInvalidArgument;
    // The map's std::less<> compares its keys with a string_view directly, so a lookup builds no
    // temporary std::string.
    const auto found = m_values.find(std::string_view(id));
    if (found == m_values.end() || !std::holds_alternative<int64>(found->second))
        return kResultFalse;
    value = std::get<int64>(found->second);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value)
{
    if (id == nullptr)
        return kInvalidArgument;
    m_values.insert_or_assign(std::string(id), Value(value));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value)
{
    if (id == nullptr)
        return kInvalidArgument;
    const auto found = m_values.find(std::string_view(id));
    if (found == m_values.end() || !std::holds_alternative<double>(found->second))
        return kResultFalse;
    value = std::get<double>(found->second);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (id == nullptr || string == nullptr)
        return kInvalidArgument;
    // The characters are copied into the map, so the caller's buffer is not needed after the call.
    m_values.insert_or_assign(
        std::string(id), Value(std::u16string(string, static_cast<std::size_t>(ConstString::strlen16(string)))));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    if (id == nullptr || string == nullptr)
        return kInvalidArgument;
    const auto found = m_values.find(std::string_view(id));
    if (found == m_values.end() || !std::holds_alternative<std::u16string>(found->second))
        return kResultFalse;
    // The size is in bytes, not characters: 10 bytes give room 5, which holds 4 characters and the
    // terminator. An odd last byte stays unused.
    const uint32 room = sizeInBytes / sizeof(TChar);
    if (room == 0)
        return kResultFalse;
    const std::u16string& text = std::get<std::u16string>(found->second);
    // Room must be at least 1 here, or the subtraction would wrap to a huge count. Text that is
    // cut short still answers kResultOk.
    const std::size_t count = std::min<std::size_t>(text.size(), room - 1);
    std::copy_n(text.data(), count, string);
    string[count] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data with size 0 is accepted and stores an empty value, which getBinary reports with
    // size 0.
    if (id == nullptr || (data == nullptr && sizeInBytes > 0))
        return kInvalidArgument;
    const auto* bytes = static_cast<const uint8*>(data);
    m_values.insert_or_assign(std::string(id), Value(std::vector<uint8>(bytes, bytes + sizeInBytes)));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (id == nullptr)
        return kInvalidArgument;
    const auto found = m_values.find(std::string_view(id));
    if (found == m_values.end() || !std::holds_alternative<std::vector<uint8>>(found->second))
        return kResultFalse;
    const std::vector<uint8>& bytes = std::get<std::vector<uint8>>(found->second);
    // The pointer belongs to the stored vector, so it must not be used after the name is set again
    // or the list is deleted. It may be null for an empty value.
    data = bytes.data();
    sizeInBytes = static_cast<uint32>(bytes.size());
    return kResultOk;
}

} // namespace Steinberg::Vst
