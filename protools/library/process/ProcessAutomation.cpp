// The link of a process's controls to the host's automation: host names for the instance and its
// controls, three listener objects per control through which the host sends tokens, and the
// tokens the instance posts when a value changes, when the user touches, moves and releases a
// control, and when the host asks for a value. All of it needs the group's DAE task object.

#include <cstring>
#include <string>

#include "platform/carbon/MacEvents.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/process/PluginControl.h"
#include "protools/library/process/Process.h"
#include "protools/library/util/DAEError.h"

namespace
{

// Every listener made by CreateControlListeners uses this one standard type, whatever tokens it
// listens for.
constexpr UInt16 kListenerStandardType = 56;
// The time budget of one ProcessHostTokens call. A tick is about a sixtieth of a second, so two
// ticks keep a flood of tokens from holding the caller much longer than 33 ms.
constexpr UInt32 kTokenTicks = 2;

// Copies bytes instead of writing through a cast pointer, so the offset need not be aligned; the
// touch payload has a 32-bit field at offset 2. There is no bounds check: the caller keeps at +
// sizeof(T) inside the buffer.
template <typename T> void Store(UInt8* token, std::size_t at, T value)
{
    std::memcpy(token + at, &value, sizeof value);
}

// The counterpart of Store, with the same freedom of alignment and the same duty on the caller to
// stay inside the token.
template <typename T> T Load(const UInt8* token, std::size_t at)
{
    T value;
    std::memcpy(&value, token + at, sizeof value);
    return value;
}

bool HasTaskObject()
{
    return CProcessGroup::GetDAETaskObject() != 0;
}

} // namespace

// Control indices start at 1 and slot 0 is unused, so a name list of size 4 accepts 1 to 3.
// Callers index the touch counts, task values and listener lists after this one check, so those
// must be at least as long as m_controlNameIDs.
bool CProcess::HasLinkFor(SInt32 index) const
{
    return index >= 1 && static_cast<std::size_t>(index) < m_controlNameIDs.size();
}

// Builds one token on the stack and hands it to the host, returning the host's result. The payload
// must fit in kMaxSize - kPayload bytes, since nothing here checks it.
SInt32 CProcess::PostToken(SInt32 nameID, OSType type, OSType subType, const void* payload,
                           std::size_t payloadSize)
{
    // Zeroed so that header bytes not filled below go out as zero and not as stack contents.
    UInt8 token[FicToken::kMaxSize] = {};
    Store<SInt32>(token, FicToken::kDestination, nameID);
    Store<OSType>(token, FicToken::kType, type);
    Store<OSType>(token, FicToken::kSubType, subType);
    Store<OSType>(token, FicToken::kManufacturer, FicToken::kManufacturerID);
    Store<OSType>(token, FicToken::kProtocol, FicToken::kProtocolID);
    Store<SInt32>(token, FicToken::kDestinationAgain, nameID);
    // The length counts the header as well as the payload: a 4-byte control value gives kPayload +
    // 4.
    Store<SInt16>(token, FicToken::kLength, static_cast<SInt16>(FicToken::kPayload + payloadSize));
    // The group notice has a null payload, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (payloadSize != 0)
    {
        std::memcpy(token + FicToken::kPayload, payload, payloadSize);
    }
    return FicSDSDispatchToken(token);
}

// --- values and touches -------------------------------------------------------------------------

SInt32 CProcess::SetControlValue(SInt32 index, SInt32 value)
{
    // Counts calls, not stored changes: an index refused just below raises it too.
    ++m_changeCount;
    if (!IsValidControlIndex(index))
    {
        // Nothing stored; no name to post to.
        return 0;
    }
    // The value is stored before ControlValueChanged runs, so that code reading the control from
    // there sees the new value.
    GetControl(index)->SetValue(value);
    ControlValueChanged(index);
    // Without a link the value is still stored and the call still succeeds; only the token is left
    // out.
    if (!HasTaskObject() || !HasLinkFor(index))
    {
        return 0;
    }
    return PostToken(m_controlNameIDs[static_cast<std::size_t>(index)], FicToken::kCurrentValue,
                     FicToken::kControlValue, &value, sizeof value);
}

SInt32 CProcess::SetControlValueFromUser(SInt32 index, SInt32 value)
{
    // With no task object no host will send the value back, so the value is stored and the view
    // updated right here.
    if (!HasTaskObject())
    {
        // UpdateControlView needs this check as well; SetControlValue's own check would protect
        // only its own half.
        if (IsValidControlIndex(index))
        {
            SetControlValue(index, value);
            UpdateControlView(index, value);
        }
        return 0;
    }
    if (!HasLinkFor(index))
    {
        return 0;
    }
    // The host sets the value back through SetControlValue; nothing is stored here.
    TouchControl(index);
    // The caller gets the result of this post alone; those of the touch and the release are
    // dropped.
    const SInt32 result = PostToken(m_controlNameIDs[static_cast<std::size_t>(index)], FicToken::kSetValue,
                                    FicToken::kControlValue, &value, sizeof value);
    // Pairs with the touch above. If the user already holds the control, the count goes 1, 2, 1
    // and neither call posts a touch token.
    ReleaseControl(index);
    return result;
}

// Touches nest. Each call adds one to the control's count and must be matched by one
// ReleaseControl, but only the first tells the host.
SInt32 CProcess::TouchControl(SInt32 index)
{
    if (!HasTaskObject() || !HasLinkFor(index))
    {
        return 0;
    }
    const auto at = static_cast<std::size_t>(index);
    SInt32 result = 0;
    if (m_touchCounts[at] == 0)
    {
        // Six packed bytes: a 16-bit state at 0, which is 1 for touch and 0 for release, and a
        // 32-bit field at 2 that is 1 in both. A struct with these members would normally be
        // padded to eight.
        UInt8 payload[6] = {};
        Store<SInt16>(payload, 0, 1);
        Store<SInt32>(payload, 2, 1);
        result =
            PostToken(m_controlNameIDs[at], FicToken::kSetValue, FicToken::kTouch, payload, sizeof payload);
        // Posted even if the touch token failed; the touch's error then takes precedence in the
        // result.
        const SInt32 notice =
            PostToken(m_groupNameID, FicToken::kSetValue, FicToken::kGroupNotice, nullptr, 0);
        result = result != 0 ? result : notice;
    }
    // Counted even when posting failed, so the matching release still balances.
    ++m_touchCounts[at];
    return result;
}

SInt32 CProcess::ReleaseControl(SInt32 index)
{
    if (!HasTaskObject() || !HasLinkFor(index))
    {
        return 0;
    }
    const auto at = static_cast<std::size_t>(index);
    if (m_touchCounts[at] <= 0)
    {
        return 0; // a release without a touch would post a release the host never saw begin
    }
    // After two touches the first release takes the count from 2 to 1 and posts nothing; the
    // second reaches 0 and posts the release.
    if (--m_touchCounts[at] != 0)
    {
        return 0;
    }
    UInt8 payload[6] = {};
    Store<SInt16>(payload, 0, 0);
    Store<SInt32>(payload, 2, 1);
    return PostToken(m_controlNameIDs[at], FicToken::kSetValue, FicToken::kTouch, payload, sizeof payload);
}

// --- tokens from the host -----------------------------------------------------------------------

SInt32 CProcess::ProcessHostTokens()
{
    // The task is shared through the group, so the tokens fetched below may be meant for another
    // process than this one. That is why the loop works on p and not on this.
    const std::intptr_t task = CProcessGroup::GetDAETaskObject();
    if (task == 0)
    {
        return 0;
    }
    const UInt32 deadline = TickCount() + kTokenTicks;
    while (TickCount() < deadline)
    {
        SInt32 ignored = 0;
        void* taskValue = nullptr;
        void* received = nullptr; // stays null when no token is waiting
        FicSDSGetTokenAndTaskVal(task, &ignored, &taskValue, &received);
        if (received == nullptr)
        {
            break;
        }
        const auto* token = static_cast<const UInt8*>(received);
        // This is the address CreateControlListeners gave to the listener. It points into
        // m_taskValues, so that vector must not reallocate while listeners exist.
        const auto* target = static_cast<const SListenerTaskValue*>(taskValue);
        CProcess* p = target == nullptr ? nullptr : target->process;
        const SInt32 i = target == nullptr ? 0 : target->controlIndex;
        const OSType type = Load<OSType>(token, FicToken::kType);
        const OSType subType = Load<OSType>(token, FicToken::kSubType);
        // A current-value token only refreshes the view. Storing the value is left to
        // SetControlValue, which posts such tokens itself; storing again here would post another
        // one.
        if (p != nullptr && type == FicToken::kCurrentValue && subType == FicToken::kControlValue)
        {
            p->UpdateControlView(i, Load<SInt32>(token, FicToken::kPayload));
        }
        else if (p != nullptr && type == FicToken::kGetValue && subType == FicToken::kControlValue)
        {
            // The reply carries 0 if GetControlValue writes nothing.
            SInt32 value = 0;
            p->GetControlValue(i, &value);
            if (p->HasLinkFor(i))
            {
                p->PostToken(p->m_controlNameIDs[static_cast<std::size_t>(i)], FicToken::kCurrentValue,
                             FicToken::kControlValue, &value, sizeof value);
            }
        }
        else if (p != nullptr && type == FicToken::kSetValue && subType == FicToken::kHighlight)
        {
            // The highlight payload holds the on flag at 0, a 16-bit value at 2, text from 4 and
            // another 16-bit value at 16. The text pointer leads into the token, so it must be
            // used before the token is handed back.
            p->SetControlHighlight(i, Load<SInt16>(token, FicToken::kPayload) != 0,
                                   Load<SInt16>(token, FicToken::kPayload + 16),
                                   Load<SInt16>(token, FicToken::kPayload + 2),
                                   reinterpret_cast<const char*>(token + FicToken::kPayload + 4));
        }
        else
        {
            HandleUnknownToken(received);
        }
        // Each received token is handed back once, whichever branch took it, and only after its
        // last read.
        FicSDSDoneWithToken(received);
    }
    // Runs once per call, even if no token was waiting.
    FicPersonalityDoIdle();
    return 0;
}

// --- host names and listeners -------------------------------------------------------------------

SInt32 CProcess::ReserveInstanceName(SInt32 parentNameID)
{
    if (!HasTaskObject())
    {
        return 0;
    }
    // A second reservation first gives back the old names. Control names go before the instance
    // name, because FreeControlNames needs m_instanceNameID and returns at once when it is 0.
    if (m_instanceNameID != 0)
    {
        FreeControlNames();
        FreeInstanceName();
    }
    if (CProcessGroup::GetDAEServer() == 0)
    {
        return 0;
    }
    char base[kBaseNameRoom] = {};
    GetBaseName(base);
    // Ends the text inside the buffer even if GetBaseName filled all of it.
    base[kBaseNameRoom - 1] = 0;
    // The serial tells instances with the same base name apart: base "Comp" with serial 3 becomes
    // "Comp/Inst3".
    const std::string name = std::string(base) + "/Inst" + std::to_string(CProcessGroup::GetInstanceSerial());
    SInt32 id = 0;
    const SInt32 result = FicSDSReserveName(parentNameID, name.c_str(), &id);
    if (result != 0)
    {
        return result;
    }
    m_instanceNameID = id;
    return 0;
}

// Call this after ReserveInstanceName: the control names are reserved beneath m_instanceNameID.
SInt32 CProcess::ReserveControlNames()
{
    if (!HasTaskObject())
    {
        return 0;
    }
    for (SInt32 i = 1; i <= static_cast<SInt32>(m_controls.size()) && HasLinkFor(i); ++i)
    {
        char name[kMaxHostName + 1] = {};
        GetControlHostName(i, name);
        SInt32 id = 0;
        const SInt32 result = FicSDSReserveName(m_instanceNameID, name, &id);
        // Stops at the first failure. IDs stored so far stay in m_controlNameIDs, where
        // FreeControlNames finds them.
        if (result != 0)
        {
            return result;
        }
        m_controlNameIDs[static_cast<std::size_t>(i)] = id;
    }
    // Reached only when all the control names were reserved. TouchControl posts its group notice
    // to this ID.
    return FicSDSGetNameId(0, "", &m_groupNameID);
}

// Makes three listeners per control, so four controls give twelve. The control names must be
// reserved first, because each listener is tied to its control's name ID.
SInt32 CProcess::CreateControlListeners()
{
    const std::intptr_t owner = CProcessGroup::GetDAEServer();
    const std::intptr_t task = CProcessGroup::GetDAETaskObject();
    if (task == 0 || owner == 0)
    {
        return 0;
    }
    struct SKind
    {
        std::vector<std::intptr_t>* listeners;
        OSType type;
        OSType subType;
    };
    // These three pairs of type and subtype are the ones ProcessHostTokens has branches for; a new
    // kind needs a row here and a branch there.
    const SKind kinds[] = {{&m_valueListeners, FicToken::kCurrentValue, FicToken::kControlValue},
                           {&m_getListeners, FicToken::kGetValue, FicToken::kControlValue},
                           {&m_setListeners, FicToken::kSetValue, FicToken::kHighlight}};
    for (SInt32 i = 1; i <= static_cast<SInt32>(m_controls.size()) && HasLinkFor(i); ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        // Filled before any listener gets its address, so a token that arrives early already finds
        // its process and index.
        m_taskValues[at] = {this, i};
        for (const SKind& kind : kinds)
        {
            const std::intptr_t object =
                FicNewObject(owner, FicFindStandardType(owner, kListenerStandardType));
            if (object == 0)
            {
                return kDAEErrNullPointer;
            }
            (*kind.listeners)[at] = object;
            // The initializer runs all ten calls in order, even after one fails; the loop below
            // then returns the first error. The object is already in its list by then, so
            // DeleteControlListeners can still remove it.
            const SInt32 results[] = {
                FicSDSSetListenerName(object, m_controlNameIDs[at], 0),
                FicSDSSetListenerType(object, kind.type),
                FicSDSSetListenerSubType(object, kind.subType),
                FicSDSSetListenerGoal(object, 0),
                FicSDSSetListenerCriticalFlag(object, 0),
                FicSDSSetListenerLatestFlag(object, 1),
                FicSDSSetListenerTaskVal(object, &m_taskValues[at]),
                FicSDSSetListenerTask(object, task),
                FicSDSSetListenerProtocol(object, FicToken::kProtocolID),
                FicSDSSetListenerManufacturer(object, FicToken::kManufacturerID),
            };
            for (SInt32 result : results)
            {
                if (result != 0)
                {
                    return result;
                }
            }
        }
    }
    return 0;
}

SInt32 CProcess::FreeInstanceName()
{
    if (!HasTaskObject() || CProcessGroup::GetDAEServer() == 0 || m_instanceNameID == 0)
    {
        return 0;
    }
    const SInt32 result = FicSDSFreeName(m_instanceNameID, nullptr);
    // Cleared whatever the host answered, so a second call does nothing.
    m_instanceNameID = 0;
    return result;
}

SInt32 CProcess::FreeControlNames()
{
    if (!HasTaskObject() || CProcessGroup::GetDAEServer() == 0 || m_instanceNameID == 0 || m_controls.empty())
    {
        return 0;
    }
    SInt32 result = 0;
    for (SInt32 i = 1; i <= static_cast<SInt32>(m_controls.size()) && HasLinkFor(i); ++i)
    {
        // A zero ID means that the name was not reserved, for example after ReserveControlNames
        // stopped early.
        if (m_controlNameIDs[static_cast<std::size_t>(i)] == 0)
        {
            continue;
        }
        char name[kMaxHostName + 1] = {};
        GetControlHostName(i, name);
        // Freed by text beneath the instance name, so GetControlHostName must give the same text
        // as when the name was reserved.
        result = FicSDSFreeName(m_instanceNameID, name);
    }
    return result;
}

// Must run before m_taskValues goes away, since the listeners hold addresses inside it. Deleted
// slots are zeroed, so calling it twice is harmless.
SInt32 CProcess::DeleteControlListeners()
{
    if (!HasTaskObject())
    {
        return 0;
    }
    for (std::vector<std::intptr_t>* listeners : {&m_valueListeners, &m_getListeners, &m_setListeners})
    {
        for (std::size_t i = 1; i < listeners->size(); ++i)
        {
            if ((*listeners)[i] != 0)
            {
                FicDelete((*listeners)[i]);
                (*listeners)[i] = 0;
            }
        }
    }
    return 0;
}
