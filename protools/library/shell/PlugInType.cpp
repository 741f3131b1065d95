/*
 * Routes a host request from group to type to plug-in: the group finds a type by identity, the
 * type finds a plug-in by key, and a miss at either step yields a placeholder instead of null, so
 * the lookups chain without tests. A type keeps each plug-in it creates both in an ordered set,
 * used for ownership and broadcasts, and in a map by key; the two must change together. The
 * group's context word is shared state: it is part of the identity a type answers by default, and
 * it is swapped while a plug-in is created from a host record.
 */
#include "protools/library/shell/PlugInType.h"

#include <cstring>

#include "protools/library/hostlibs/StructureService.h"

namespace
{

constexpr FicDescriptionWord kBlanks = 0x20202020;

// Copies the bytes out, so the offset need not be aligned for a 32-bit read. The offset counts
// bytes, not words, and is not checked.
UInt32 WordAt(const SFicPlugInSpec* record, std::size_t byte)
{
    UInt32 word;
    std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(record) + byte, sizeof word);
    return word;
}

} // namespace

// --- CPlugInType ----------------------------------------------------------------------------------

CPlugInType::CPlugInType(CPlugInGroup* group)
    : m_group(group), m_map(CreateVoidPtrMap()), m_defaultPlugIn(CPlugInType::GetIdentity(), this),
      m_defaultPort(&m_defaultPlugIn), m_defaultControl(&m_defaultPlugIn),
      m_defaultUserInterface(&m_defaultPlugIn)
{
    // The placeholders already exist here. They are built in declaration order, which matters: the
    // placeholder plug-in's identity reads m_group, and the port, control and user interface take
    // that plug-in's address.
    RegisterSmartStructure(this, kSmartStructurePlugInType);
}

CPlugInType::~CPlugInType()
{
    // The plug-ins go first, while the map, the registration and the placeholders still exist.
    m_plugIns.DeleteAll();
    UnregisterSmartStructure(this);
    DestroyVoidPtrMap(m_map);
}

CPlugIn* CPlugInType::GetPlugIn(SInt32 key)
{
    auto* plugIn = static_cast<CPlugIn*>(Lookup(m_map, key));
    // Never null, so code that must know whether a key is taken calls Lookup itself, as
    // CreatePlugIn and DeletePlugIn do.
    return plugIn != nullptr ? plugIn : &m_defaultPlugIn;
}

CPlugIn* CPlugInType::GetDefaultPlugIn()
{
    return &m_defaultPlugIn;
}

SPlugInIdentity CPlugInType::GetIdentity()
{
    SPlugInIdentity identity;
    // Widened with its sign: -7055 becomes 0xFFFFE471.
    identity.words[0] = static_cast<UInt32>(static_cast<SInt32>(kShellPlaceholderType));
    identity.words[1] = kBlanks;
    identity.words[2] = kBlanks;
    // Read afresh at each call, so the identity changes with SetContextWord.
    identity.words[3] = static_cast<UInt32>(m_group->GetContextWord());
    identity.words[4] = 0;
    return identity;
}

SInt16 CPlugInType::Slot5()
{
    return 0;
}

SInt32 CPlugInType::GetTypeKind()
{
    return 3;
}

SInt16 CPlugInType::Slot7()
{
    return 0;
}

SInt32 CPlugInType::GetTypeName(const SNameBuffer& name)
{
    return ChooseName(m_names, name);
}

SInt16 CPlugInType::Slot9(SInt32, SInt32* out)
{
    *out = 0;
    return 0;
}

SInt16 CPlugInType::CreatePlugInInContext(const SFicPlugInSpec* record)
{
    const SInt32 saved = m_group->GetContextWord();
    m_group->SetContextWord(static_cast<SInt32>(WordAt(record, 44)));
    // A local copy: a key changed by CreatePlugIn does not reach the record.
    SInt32 key = static_cast<SInt32>(WordAt(record, 48));
    SInt16 answer;
    try
    {
        answer = CreatePlugIn(&key);
    }
    catch (...)
    {
        // The old context word must come back on failure too, or later identities would carry the
        // record's word. With 5 in the group and 9 in the record, GetContextWord answers 9 during
        // the call and 5 after it, thrown or not.
        m_group->SetContextWord(saved);
        throw;
    }
    m_group->SetContextWord(saved);
    return answer;
}

SInt16 CPlugInType::CreatePlugIn(SInt32* key)
{
    if (Lookup(m_map, *key) != nullptr)
    {
        return kShellKeyInUse;
    }
    // NewPlugIn gets the key by address and may change it; the plug-in is stored under the value
    // left there.
    CPlugIn* plugIn = NewPlugIn(key);
    if (plugIn == nullptr)
    {
        *key = 0;
        return kShellNoPort;
    }
    m_plugIns.Add(plugIn);
    Store(m_map, *key, plugIn);
    // Published only once the set and the map both hold it, so a lookup by key made from Publish
    // finds the plug-in.
    plugIn->Publish();
    return 0;
}

SInt16 CPlugInType::DeletePlugIn(SInt32 key)
{
    auto* plugIn = static_cast<CPlugIn*>(Lookup(m_map, key));
    // Both must agree: the key has to be stored and its plug-in has to be in this type's set.
    if (plugIn == nullptr || !m_plugIns.Contains(plugIn))
    {
        return kShellNotOwnPlugIn;
    }
    // Leaves the set and the map before it is deleted, so neither holds a dangling pointer while
    // the destructor runs.
    m_plugIns.Remove(plugIn);
    Erase(m_map, key);
    delete plugIn;
    return 0;
}

// With this version CreatePlugIn sets the key to 0 and answers kShellNoPort, so a type has to
// override it to create anything.
CPlugIn* CPlugInType::NewPlugIn(SInt32*)
{
    return nullptr;
}

// --- CPlugInGroup ---------------------------------------------------------------------------------

CPlugInGroup::CPlugInGroup(SInt32 contextWord) : m_contextWord(contextWord), m_defaultType(this)
{
    AddName(m_makerNames, "Digidesign Inc.");
    RegisterSmartStructure(this, kSmartStructurePlugInGroup);
}

CPlugInGroup::~CPlugInGroup()
{
    UnregisterSmartStructure(this);
}

CPlugInType* CPlugInGroup::FindTypeByIdentity(const SPlugInIdentity& identity)
{
    for (auto* node = m_types.First(); node != nullptr; node = node->next)
    {
        auto* type = static_cast<CPlugInType*>(node->element);
        const SPlugInIdentity own = type->GetIdentity();
        // The fifth word takes no part in the match.
        if (std::equal(own.words, own.words + 4, identity.words))
        {
            return type;
        }
    }
    // The constructor does not put the placeholder type in m_types, so it is the answer for a
    // miss, not a candidate in the walk.
    return &m_defaultType;
}

CPlugInType* CPlugInGroup::FindTypeForRecord(const SFicPlugInSpec* record)
{
    SPlugInIdentity identity;
    for (std::size_t k = 0; k < 5; ++k)
    {
        // Reads bytes 32, 36, 40, 44 and 48. The last two are the words CreatePlugInInContext uses
        // as context and key.
        identity.words[k] = WordAt(record, 32 + 4 * k);
    }
    return FindTypeByIdentity(identity);
}

CPlugInType* CPlugInGroup::GetDefaultType()
{
    return &m_defaultType;
}

CPlugIn* CPlugInGroup::GetPlugInByIdentity(const SPlugInIdentity& identity, SInt32 key)
{
    return FindTypeByIdentity(identity)->GetPlugIn(key);
}

CPlugIn* CPlugInGroup::GetPlugInForRecord(const SFicPlugInSpec* record, SInt32 key)
{
    return FindTypeForRecord(record)->GetPlugIn(key);
}

SInt32 CPlugInGroup::GetSelectedTypeCount()
{
    return m_selectedTypes.GetCount();
}

SPlugInIdentity CPlugInGroup::GetSelectedTypeIdentity(SInt32 position)
{
    // Positions start at 1; 0 or one beyond the count gives null, and so the placeholder's
    // identity.
    CPlugInType* type = m_selectedTypes.GetAt(position);
    return (type != nullptr ? type : &m_defaultType)->GetIdentity();
}

SInt16 CPlugInGroup::Slot9()
{
    return kShellPlaceholderType;
}

SInt16 CPlugInGroup::SelectTypes(SInt32 kind)
{
    m_types.ForEach(
        [&](CPlugInType* type)
        {
            if (type->GetTypeKind() == kind)
            {
                // Adds to the earlier selection; a type already selected keeps its place and is
                // not added twice.
                m_selectedTypes.Add(type);
            }
        });
    return 0;
}

SInt16 CPlugInGroup::Slot11()
{
    return 0;
}

void CPlugInGroup::Slot12() {}

void CPlugInGroup::SetContextWord(SInt32 value)
{
    m_contextWord = value;
}

SInt32 CPlugInGroup::GetGroupName(const SNameBuffer& name)
{
    return ChooseName(m_names, name);
}

SInt32 CPlugInGroup::GetMakerName(const SNameBuffer& name)
{
    return ChooseName(m_makerNames, name);
}

void CPlugInGroup::Slot16(SInt32* out1, SInt32* out2)
{
    if (out1 != nullptr)
    {
        *out1 = 0;
    }
    if (out2 != nullptr)
    {
        *out2 = 0;
    }
}

void CPlugInGroup::Slot17(SInt32, SInt32* out)
{
    if (out != nullptr)
    {
        *out = 0;
    }
}

SInt16 CPlugInGroup::Slot18()
{
    return 0;
}

// Stops at the first answer that is not 0, so later plug-ins are not asked. The next node is read
// after the call, so ask must not remove the current plug-in from its type's set.
template <typename F> SInt32 CPlugInGroup::Broadcast(F ask)
{
    for (auto* typeNode = m_types.First(); typeNode != nullptr; typeNode = typeNode->next)
    {
        auto* type = static_cast<CPlugInType*>(typeNode->element);
        for (auto* node = type->PlugIns().First(); node != nullptr; node = node->next)
        {
            const SInt32 answer = ask(*static_cast<CPlugIn*>(node->element));
            if (answer != 0)
            {
                return answer;
            }
        }
    }
    return 0;
}

SInt32 CPlugInGroup::BroadcastA(SInt32 value)
{
    // Stored before the first plug-in is asked, so it is set even when there are none.
    m_lastBroadcast = value;
    // Only the low 16 bits of the answer count, taken as signed: 0xFFFF comes back as -1, and low
    // bits of 0 let the walk go on.
    return Broadcast([&](CPlugIn& p)
                     { return static_cast<SInt32>(static_cast<SInt16>(p.OnBroadcastA(value))); });
}

SInt32 CPlugInGroup::BroadcastB(SInt32 value)
{
    return Broadcast([&](CPlugIn& p) { return p.OnBroadcastB(value); });
}

SInt32 CPlugInGroup::BroadcastC(SInt32 value)
{
    return Broadcast([&](CPlugIn& p)
                     { return static_cast<SInt32>(static_cast<SInt16>(p.OnBroadcastC(value))); });
}

SInt32 CPlugInGroup::BroadcastD(SInt32 a, SInt32 b)
{
    return Broadcast([&](CPlugIn& p) { return p.OnBroadcastD(a, b); });
}

SInt32 CPlugInGroup::BroadcastE(UInt8 flag)
{
    return Broadcast([&](CPlugIn& p)
                     { return static_cast<SInt32>(static_cast<SInt16>(p.OnBroadcastE(flag))); });
}

SInt32 GetLastBroadcastValue(const CPlugInGroup& group)
{
    return group.m_lastBroadcast;
}
