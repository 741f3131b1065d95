#pragma once

// The host's IAttributeList: named integer, float, UTF-16 text and binary values, each name
// holding one value of one kind. Reading a name as another kind fails.
//
// Not thread-safe: one message is filled and read by one thread at a time.

#include "platform/vst3/FObject.h"
#include "platform/vst3/IMessage.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace Steinberg::Vst
{

class HostAttributeList : public IAttributeList
{
public:
    HostAttributeList() = default;
    HostAttributeList(const HostAttributeList&) = delete;
    HostAttributeList& operator=(const HostAttributeList&) = delete;
    virtual ~HostAttributeList() = default;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    // Deletes the list at 0.
    uint32 PLUGIN_API release() override;

    // A null name is refused (kInvalidArgument); a missing or other-kind value gives kResultFalse.
    tresult PLUGIN_API setInt(AttrID id, int64 value) override;
    tresult PLUGIN_API getInt(AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat(AttrID id, double value) override;
    tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    tresult PLUGIN_API setString(AttrID id, const TChar* string) override;
    // Copies as much as fits and always terminates; fails when not even the terminator fits.
    tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

    int32 getRefCount() const { return m_refCount.get(); }

private:
    using Value = std::variant<int64, double, std::u16string, std::vector<uint8>>;

    std::map<std::string, Value, std::less<>> m_values;
    FRefCount m_refCount;
};

} // namespace Steinberg::Vst
