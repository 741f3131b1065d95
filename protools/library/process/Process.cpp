/*
 * Gives a plug-in instance its basic behaviour: it owns the view and the list of controls, answers
 * the host's requests about them and supplies neutral answers for requests a derived class does
 * not override. Controls are numbered from 1 in the order they are added, and most control
 * requests check that index first and then pass the work to the control object. Initialize makes
 * the view and, when a DAE task object exists, the name and listener arrays sized by the control
 * count; Shutdown undoes this in reverse order. Page requests read the type's cached resource,
 * whose records place controls on pages.
 */
#include "protools/library/process/Process.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/process/PluginControl.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/process/ProcessView.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/HostCodes.h"

namespace
{

// Lets a caller pass null for an answer it does not want.
template <typename T> void Put(T* out, T value)
{
    if (out != nullptr)
    {
        *out = value;
    }
}

SInt32 SaturatedSum(SInt32 value, SInt32 delta)
{
    // Added in 64 bits so that the sum cannot wrap: 2147483600 plus 100 gives 2147483647, not a
    // negative value.
    const std::int64_t sum = static_cast<std::int64_t>(value) + delta;
    return static_cast<SInt32>(std::clamp<std::int64_t>(sum, std::numeric_limits<SInt32>::min(),
                                                        std::numeric_limits<SInt32>::max()));
}

// Page tables are 16-bit words in resource byte order (most significant byte first).
SInt16 WordAt(const SResourceData& table, std::size_t word)
{
    // No bounds check here: the caller must know that the word lies in the table. The bytes 1 and
    // 2 give 258.
    const std::size_t at = word * 2;
    return static_cast<SInt16>((table.bytes[at] << 8) | table.bytes[at + 1]);
}

// One record of a page table: {page size, count, n, n indices}; `first` is the word of the first
// index. Records that would reach past the table end it.
struct SPageRecord
{
    SInt16 pageSize;
    // A record describes count pages of pageSize positions each, while n is how many indices are
    // really stored. Positions past n read as 0.
    SInt16 count;
    SInt16 n;
    std::size_t first;
};

// s = -1: the first record; else the record of page size s, else that of page size 1.
bool FindPageRecord(const SResourceData& table, SInt16 pageSize, SPageRecord* found)
{
    // A missing table has no words, and an odd last byte is ignored.
    const std::size_t words = table.bytes == nullptr ? 0 : table.size / 2;
    bool haveFallback = false;
    SPageRecord fallback{};
    for (std::size_t at = 0; at + 3 <= words;)
    {
        SPageRecord record{WordAt(table, at), WordAt(table, at + 1), WordAt(table, at + 2), at + 3};
        // A page size of 0 ends the table. A negative n would move the position backwards; with it
        // refused, each turn advances by at least three words and the loop must end.
        if (record.pageSize == 0 || record.n < 0 || record.first + static_cast<std::size_t>(record.n) > words)
        {
            break;
        }
        if (pageSize == -1 || record.pageSize == pageSize)
        {
            *found = record;
            return true;
        }
        // A record of page size 1 is only kept, since an exact match may still follow. In a table
        // with sizes 1 and 8, asking for 8 gives the second record and asking for 16 the first.
        if (record.pageSize == 1 && !haveFallback)
        {
            fallback = record;
            haveFallback = true;
        }
        at = record.first + static_cast<std::size_t>(record.n);
    }
    *found = fallback;
    return haveFallback;
}

// The index at a position of the record; 0 past its indices.
SInt16 IndexAt(const SResourceData& table, const SPageRecord& record, std::int64_t position)
{
    if (position < 0 || position >= record.n)
    {
        return 0;
    }
    return WordAt(table, record.first + static_cast<std::size_t>(position));
}

} // namespace

CProcess::CProcess()
{
    // The host's format and sample rate are copied from the current group once, at construction;
    // later changes arrive through SetGroupRecord and SetSampleRate. Without a group the kind is
    // 5.
    if (CProcessGroupInterface* group = GetCurrentPlugInGroup())
    {
        m_hostFormatKind = static_cast<SInt8>(group->GetHostFormatKind());
        m_hostFormatValue = group->GetHostFormatValue();
        m_sampleRate = group->GetSampleRate();
    }
    else
    {
        m_hostFormatKind = 5;
    }
}

// Does not call Shutdown, which is where the listeners and names are released.
CProcess::~CProcess() = default;

// --- life cycle ---------------------------------------------------------------------------------

void CProcess::Initialize()
{
    IProcessView* view = CreateView();
    if (view == nullptr)
    {
        throw CDAEError(kDAEErrNullPointer);
    }
    // The view is owned from here on, so it is freed if a later step throws.
    m_view.reset(view);
    try
    {
        m_view->Initialize();
        // Without a task object the arrays stay empty, and the instance works without names and
        // listeners in the host.
        if (CProcessGroup::GetDAETaskObject() == 0)
        {
            return;
        }
        SInt16 count = 0;
        GetNumControls(&count);
        // The arrays are indexed by the 1-based control number, so they need one element more than
        // there are controls: three controls give four elements. Controls must be added before
        // this point to be counted.
        const std::size_t n = static_cast<std::size_t>(std::max<SInt16>(count, 0)) + 1;
        m_controlNameIDs.assign(n, 0);
        m_valueListeners.assign(n, 0);
        m_getListeners.assign(n, 0);
        m_setListeners.assign(n, 0);
        m_touchCounts.assign(n, 0);
        m_taskValues.assign(n, SListenerTaskValue{nullptr, 0});
        // These calls report failure as codes; turned into exceptions, they reach the handler
        // below.
        ThrowIfLongError(ReserveInstanceName(0));
        ThrowIfLongError(ReserveControlNames());
        ThrowIfLongError(CreateControlListeners());
    }
    catch (...)
    {
        // A failed start leaves no view behind, and the caller gets the original error.
        m_view.reset();
        throw;
    }
}

void CProcess::Shutdown()
{
    // Releases in the reverse order of Initialize: listeners, control names, the instance name,
    // the arrays and last the view. The array of name IDs must not be cleared before the names are
    // freed.
    if (CProcessGroup::GetDAETaskObject() != 0)
    {
        DeleteControlListeners();
        FreeControlNames();
        FreeInstanceName();
        FreeLinkArrays();
    }
    m_view.reset();
}

void CProcess::FreeLinkArrays()
{
    m_controlNameIDs.clear();
    m_valueListeners.clear();
    m_getListeners.clear();
    m_setListeners.clear();
    m_touchCounts.clear();
    m_taskValues.clear();
}

void CProcess::SetProcessType(CProcessType* type)
{
    m_processType = type;
}

SInt32 CProcess::Idle()
{
    return ProcessHostTokens();
}

// --- view ---------------------------------------------------------------------------------------

SInt32 CProcess::DrawView(Rect* area)
{
    if (m_view)
    {
        m_view->Draw(area);
    }
    return 0;
}

SInt32 CProcess::ViewMouseDown(EventRecord* event)
{
    if (m_view)
    {
        m_view->MouseDown(event);
    }
    return 0;
}

SInt32 CProcess::ViewKeyDown(EventRecord* event, UInt8* handled)
{
    // Cleared first, so that an instance without a view reports the key as not handled. Without a
    // place for the answer the view is not asked at all.
    Put<UInt8>(handled, 0);
    if (m_view && handled != nullptr)
    {
        m_view->KeyDown(event, handled);
    }
    return 0;
}

void CProcess::GetViewRect(Rect* rect)
{
    if (m_view && rect != nullptr)
    {
        m_view->GetRect(rect);
    }
}

void CProcess::SetViewPort(OpaqueGrafPtr* port)
{
    // Gives the view its port, then ties each control's sub view to this process and its index,
    // found by the control's ID. A null port unties them again. Controls without a sub view are
    // skipped.
    if (!m_view)
    {
        return;
    }
    m_view->SetPort(port);
    for (SInt32 i = 1; i <= static_cast<SInt32>(m_controls.size()); ++i)
    {
        OSType id = kNoID;
        GetControlID(i, &id);
        IProcessControlView* sub = id == kNoID ? nullptr : m_view->FindSubView(id);
        if (sub == nullptr)
        {
            continue;
        }
        if (port != nullptr)
        {
            sub->Bind(this, i, true);
        }
        else
        {
            sub->Bind(nullptr, 0, true);
        }
    }
}

void CProcess::SetViewOrigin(Point origin)
{
    if (m_view)
    {
        m_view->MoveTo(origin.v, origin.h);
    }
}

SInt32 CProcess::ActivateView()
{
    if (m_view)
    {
        m_view->SetActive(true);
    }
    return 0;
}

SInt32 CProcess::DeactivateView()
{
    if (m_view)
    {
        m_view->SetActive(false);
    }
    return 0;
}

IProcessView* CProcess::CreateView()
{
    // The caller takes ownership. A derived class that returns null here makes Initialize throw.
    return new CBlankProcessView();
}

IProcessControlView* CProcess::ControlViewFor(SInt32 index)
{
    // Goes from index to ID to sub view, and answers null if any step fails. The highlight
    // requests treat null as nothing to do and still answer 0.
    if (!m_view)
    {
        return nullptr;
    }
    OSType id = kNoID;
    if (GetControlID(index, &id) != 0 || id == kNoID)
    {
        return nullptr;
    }
    return m_view->FindSubView(id);
}

SInt32 CProcess::GetControlID(SInt32 index, OSType* id)
{
    *id = kNoID;
    if (IsValidControlIndex(index))
    {
        *id = GetControl(index)->GetID();
        return 0;
    }
    // An index without a control object may still belong to a view bound to it, so the views are
    // searched next. The search ends at the first null view; if nothing matches, the ID stays
    // kNoID and the index error is returned.
    if (m_view)
    {
        for (SInt32 k = 0; IProcessControlView* view = m_view->GetControlView(k); ++k)
        {
            if (view->IsProcessControlView() && view->GetBoundIndex() == index)
            {
                *id = view->GetID();
                return 0;
            }
        }
    }
    return kDAEErrControlIndex;
}

SInt32 CProcess::SetControlHighlight(SInt32 index, bool on, SInt16 a, SInt16 b, const char* c)
{
    if (IProcessControlView* view = ControlViewFor(index))
    {
        view->SetHighlight(on ? 1 : 0);
        view->SetHighlightDetails(a, b, c);
    }
    return 0;
}

SInt32 CProcess::UpdateControlView(SInt32 index, SInt32)
{
    // Only controls in the list are redrawn; unlike ControlViewFor, this does not search the views
    // for a bound index.
    if (m_view && IsValidControlIndex(index))
    {
        if (IProcessControlView* view = m_view->FindSubView(GetControl(index)->GetID()))
        {
            view->RedrawEditors();
        }
    }
    return 0;
}

SInt32 CProcess::GetControlHighlight(SInt32 index, SInt16* on, SInt16* a)
{
    // The answers start at 0, which is what a control without a view reports.
    Put<SInt16>(on, 0);
    Put<SInt16>(a, 0);
    if (IProcessControlView* view = ControlViewFor(index))
    {
        SInt16 first = 0;
        SInt16 second = 0;
        const char* text = nullptr;
        view->GetHighlightDetails(&first, &second, &text);
        Put<SInt16>(on, view->GetHighlight());
        Put<SInt16>(a, first);
    }
    return 0;
}

SInt32 CProcess::SetControlHighlightState(SInt32 index, SInt16 on, SInt16 a)
{
    if (IProcessControlView* view = ControlViewFor(index))
    {
        SInt16 first = 0;
        SInt16 second = 0;
        const char* text = nullptr;
        // The second detail and the text are read only to be written back, because
        // SetHighlightDetails replaces all three and this request carries just the first.
        view->GetHighlightDetails(&first, &second, &text);
        view->SetHighlight(static_cast<UInt8>(on));
        view->SetHighlightDetails(a, second, text);
    }
    return 0;
}

SInt32 CProcess::GetControlIndexAtPoint(Point where, SInt32* index)
{
    *index = 0;
    // An answer of 0 means no control at that point, as valid indices start at 1.
    if (m_view)
    {
        *index = m_view->GetControlIndexAt(where);
    }
    return 0;
}

// --- settings -----------------------------------------------------------------------------------

SInt32 CProcess::SetSampleRate(SInt32 rate)
{
    m_sampleRate = rate;
    return 0;
}

SInt32 CProcess::SetHostValue(SInt32)
{
    return 0;
}

SInt32 CProcess::SetBypass(SInt32, UInt8)
{
    return 0;
}

SInt32 CProcess::SetGroupRecord(SFicTimeCodeInfo* record)
{
    // Reads the record by byte offset: the kind is byte 0 and the value starts at byte 2. The copy
    // avoids a misaligned read. The record must not be null.
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    m_hostFormatKind = static_cast<SInt8>(bytes[0]);
    std::memcpy(&m_hostFormatValue, bytes + 2, sizeof m_hostFormatValue);
    return 0;
}

SInt32 CProcess::GetHostFormatKind()
{
    return m_hostFormatKind;
}

SInt32 CProcess::GetHostFormatValue()
{
    return m_hostFormatValue;
}

void CProcess::SetTypeIndex(SInt16 index)
{
    m_typeIndex = index;
}

SInt16 CProcess::GetTypeIndex()
{
    return m_typeIndex;
}

void CProcess::SetInstanceID(SInt16 id)
{
    m_instanceID = id;
}

SInt16 CProcess::GetInstanceID()
{
    return m_instanceID;
}

void CProcess::SetDSPRefA(SInt32 ref)
{
    m_dspRefA = ref;
}

SInt32 CProcess::GetDSPRefA()
{
    return m_dspRefA;
}

void CProcess::SetDSPRefB(std::intptr_t ref)
{
    m_dspRefB = ref;
}

std::intptr_t CProcess::GetDSPRefB()
{
    return m_dspRefB;
}

SInt32 CProcess::SetInputCount(SInt16 count)
{
    // The base class refuses, as CanSetInputCount answers false. A derived class allows the change
    // by overriding that test; a refusal leaves the count as it was. SetOutputCount works the same
    // way with its own code.
    if (!CanSetInputCount())
    {
        return -7152;
    }
    m_inputCount = count;
    return 0;
}

SInt32 CProcess::SetOutputCount(SInt16 count)
{
    if (!CanSetOutputCount())
    {
        return -7153;
    }
    m_outputCount = count;
    return 0;
}

bool CProcess::CanSetInputCount()
{
    return false;
}

bool CProcess::CanSetOutputCount()
{
    return false;
}

SInt32 CProcess::IsInputConnected(SInt32, UInt8* connected)
{
    // By default an input counts as connected, whereas the two output queries below answer 0.
    Put<UInt8>(connected, 1);
    return 0;
}

SInt32 CProcess::IsOutputAvailable(SInt32, UInt8* available)
{
    Put<UInt8>(available, 0);
    return 0;
}

SInt32 CProcess::IsOutputConnected(SInt32, UInt8* connected)
{
    Put<UInt8>(connected, 0);
    return 0;
}

SInt32 CProcess::ConnectInput(SInt32, std::intptr_t)
{
    return 0;
}

SInt32 CProcess::ConnectOutput(SInt32, std::intptr_t)
{
    return 0;
}

SInt32 CProcess::DisconnectInput(SInt32)
{
    return 0;
}

SInt32 CProcess::DisconnectOutput(SInt32)
{
    return 0;
}

SInt32 CProcess::SetInstanceValue(SInt32, SInt32 value)
{
    m_instanceValue = value;
    return 0;
}

SInt32 CProcess::HostRequest130(SInt32 value)
{
    m_hostValue2 = value;
    return 0;
}

SInt32 CProcess::SetInstanceFlagA(UInt8)
{
    return 0;
}

SInt32 CProcess::SetInstanceFlagB(UInt8)
{
    return 0;
}

void CProcess::SetClipLatch(UInt8 latch)
{
    m_clipLatch = latch;
}

SInt32 CProcess::GetPlugInSpec(SFicPlugInSpec* spec)
{
    // Copies the whole record and checks no pointer, so spec must not be null; the same holds for
    // SetPlugInSpec.
    std::memcpy(spec, &m_plugInSpec, sizeof m_plugInSpec);
    return 0;
}

SInt32 CProcess::SetPlugInSpec(SFicPlugInSpec* spec)
{
    std::memcpy(&m_plugInSpec, spec, sizeof m_plugInSpec);
    return 0;
}

SInt16 CProcess::GetInputCountOrThrow()
{
    SInt16 count = 0;
    // Turns the status code into an exception, so that the caller can use the count directly.
    ThrowIfLongError(GetInputCount(&count));
    return count;
}

SInt16 CProcess::GetOutputCountOrThrow()
{
    SInt16 count = 0;
    ThrowIfLongError(GetOutputCount(&count));
    return count;
}

SResourceData CProcess::GetTypeResource(OSType resourceType)
{
    // Without a type the answer is an empty resource, which the page functions treat as a missing
    // table.
    return m_processType == nullptr ? SResourceData{} : m_processType->GetCachedResource(resourceType);
}

// --- controls -----------------------------------------------------------------------------------

void CProcess::AddControl(CPluginControl* control)
{
    if (control == nullptr)
    {
        throw CDAEError(kDAEErrNullPointer);
    }
    // The list now owns the control. Its position fixes its index: the first control added is 1.
    m_controls.emplace_back(control);
}

bool CProcess::IsValidControlIndex(SInt32 index) const
{
    return index >= 1 && index <= static_cast<SInt32>(m_controls.size());
}

CPluginControl* CProcess::GetControl(SInt32 index) const
{
    // Throws instead of returning null, so the requests below test the index first and give a
    // neutral answer for an unknown one.
    if (!IsValidControlIndex(index))
    {
        throw CDAEError(kDAEErrControlIndex);
    }
    return m_controls[static_cast<std::size_t>(index - 1)].get();
}

SInt32 CProcess::GetNumControls(SInt16* count)
{
    *count = static_cast<SInt16>(m_controls.size());
    return 0;
}

SInt32 CProcess::GetBypassControlIndex(SInt32* index)
{
    *index = 0;
    return 0;
}

// Only the low byte of the flag is passed on, widened without a sign: 200 stays 200 and does not
// turn negative.
SInt32 CProcess::GetControlFlag(SInt32 index, SInt16* flag)
{
    *flag = IsValidControlIndex(index) ? static_cast<SInt16>(static_cast<UInt8>(GetControl(index)->GetFlag()))
                                       : 0;
    return 0;
}

SInt32 CProcess::GetControlNumSteps(SInt32 index, SInt32* steps)
{
    *steps = IsValidControlIndex(index) ? GetControl(index)->GetNumSteps() : 0;
    return 0;
}

SInt32 CProcess::ControlTextToValue(SInt32 index, SInt32* value, const char* text)
{
    *value = 0;
    if (!IsValidControlIndex(index))
    {
        return 0;
    }
    // A control refuses unreadable text by throwing; here that becomes a result code, with the
    // value left at 0. An unknown index is not an error and also gives 0.
    try
    {
        *value = GetControl(index)->TextToValue(text);
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    return 0;
}

SInt32 CProcess::IsValidControlCharacter(SInt32 index, SInt16 character, UInt8* valid)
{
    *valid = IsValidControlIndex(index) && GetControl(index)->IsValidCharacter(static_cast<char>(character))
                 ? 1
                 : 0;
    return 0;
}

SInt32 CProcess::GetControlValueText(SInt32 index, SInt32 value, unsigned char* text, SInt32 maxLength)
{
    text[0] = 0;
    if (!IsValidControlIndex(index))
    {
        return 0;
    }
    // The answer is a Pascal string, whose length byte can count to 255 at most. The buffer holds
    // those 255 characters and the terminator that GetValueString writes.
    const SInt32 limit = std::clamp<SInt32>(maxLength, 0, 255);
    char buffer[256];
    GetControl(index)->GetValueString(buffer, limit, value);
    const std::size_t length = strnlen(buffer, static_cast<std::size_t>(limit));
    std::memcpy(text + 1, buffer, length);
    // The length goes in front of the characters: "-3.5" is stored as 4 followed by its four
    // characters. There is no terminator, and text must hold one byte more than the limit.
    text[0] = static_cast<unsigned char>(length);
    return 0;
}

SInt32 CProcess::GetControlName(SInt32 index, char* text)
{
    text[0] = 0;
    if (IsValidControlIndex(index))
    {
        // The text must have room for kMaxHostName characters and a terminator.
        GetControl(index)->GetName(text, kMaxHostName, kHostNameCode);
    }
    return 0;
}

SInt32 CProcess::GetControlNameOfLength(SInt32 index, char* text, SInt32 maxLength, OSType controllerCode,
                                        SInt16* status)
{
    Put<SInt16>(status, 0);
    const SInt32 limit = std::max<SInt32>(maxLength, 0);
    if (IsValidControlIndex(index))
    {
        GetControl(index)->GetName(text, limit, controllerCode);
        return 0;
    }
    // An index without a control goes through GetControlName, so a derived class that names such
    // an index there is heard here too; the name is then cut to the limit.
    char name[kMaxHostName + 1];
    const SInt32 result = GetControlName(index, name);
    const std::size_t length = std::min(std::strlen(name), static_cast<std::size_t>(limit));
    std::memcpy(text, name, length);
    text[length] = 0;
    return result;
}

SInt32 CProcess::GetControlHostName(SInt32 index, char* text)
{
    // The result of GetControlName is dropped, so this request answers 0 even when that call
    // fails.
    GetControlName(index, text);
    return 0;
}

SInt32 CProcess::GetControlValue(SInt32 index, SInt32* value)
{
    *value = IsValidControlIndex(index) ? GetControl(index)->GetValue() : 0;
    return 0;
}

SInt32 CProcess::IncrementControlValue(SInt32 index, SInt32 delta)
{
    SInt32 value = 0;
    GetControlValue(index, &value);
    // The sum goes through the setter for user changes, while StepControlValue uses the plain one.
    // Both stop at the ends of the 32-bit range instead of jumping to the other end.
    return SetControlValueFromUser(index, SaturatedSum(value, delta));
}

SInt32 CProcess::StepControlValue(SInt32 index, SInt32 delta)
{
    SInt32 value = 0;
    GetControlValue(index, &value);
    return SetControlValue(index, SaturatedSum(value, delta));
}

SInt32 CProcess::GetControlDefaultValue(SInt32 index, SInt32* value)
{
    if (!IsValidControlIndex(index))
    {
        // With no control to ask, the current value stands in for the default.
        return GetControlValue(index, value);
    }
    *value = GetControl(index)->GetDefaultValue();
    return 0;
}

SInt32 CProcess::SetControlDefaultValue(SInt32 index, SInt32 value)
{
    if (IsValidControlIndex(index))
    {
        GetControl(index)->SetDefaultValue(value);
    }
    return 0;
}

void CProcess::ControlValueChanged(SInt32) {}

SInt32 CProcess::HostRequest82(SInt32 index, SInt32* value)
{
    *value = IsValidControlIndex(index) ? GetControl(index)->GetExtraValue() : 0;
    return 0;
}

// An unknown index answers 1 here, whereas the similar requests around it answer 0.
SInt32 CProcess::GetControlOrientation(SInt32 index, SInt32* orientation)
{
    *orientation = IsValidControlIndex(index) ? GetControl(index)->GetOrientation() : 1;
    return 0;
}

SInt32 CProcess::GetControlType(SInt32 index, SInt32* type)
{
    *type = IsValidControlIndex(index) ? GetControl(index)->GetType() : 0;
    return 0;
}

SInt32 CProcess::GetInstanceNameID(SInt32* nameID)
{
    *nameID = m_instanceNameID;
    return 0;
}

SInt32 CProcess::GetControlNameID(SInt32 index, SInt32* nameID)
{
    *nameID = IsValidControlIndex(index) && HasLinkFor(index)
                  ? m_controlNameIDs[static_cast<std::size_t>(index)]
                  : 0;
    return 0;
}

SInt32 CProcess::GetControlValueTextOfLength(SInt32 index, SInt32 value, char* text, SInt32 maxLength)
{
    // A length of 100 or more has 100 taken off before use: 131 allows 31 characters, while 99
    // stays 99.
    if (maxLength > 99)
    {
        maxLength -= 100;
    }
    const SInt32 limit = std::clamp<SInt32>(maxLength, 0, 255);
    if (IsValidControlIndex(index))
    {
        GetControl(index)->GetValueString(text, limit, value);
        return 0;
    }
    // The fallback answers with a Pascal string, which is turned into a terminated one here. Its
    // length byte is held to the limit as well, in case an override wrote more than was asked.
    unsigned char pascal[256];
    GetControlValueText(index, value, pascal, limit);
    const std::size_t length = std::min<std::size_t>(pascal[0], static_cast<std::size_t>(limit));
    std::memcpy(text, pascal + 1, length);
    text[length] = 0;
    return 0;
}

SInt32 CProcess::GetBaseName(char* text)
{
    // No length is passed in, so text must hold at least 28 bytes: 27 characters and the
    // terminator.
    std::strcpy(text, "Plug-Ins/Undefined BaseName");
    return 0;
}

// --- page tables --------------------------------------------------------------------------------
// A page size smaller than the record's (0 included) leaves no rows per page: no answer (-1)
// rather than a division by zero. Records are read only within the table.

SInt16 CProcess::GetNumPages(OSType tableType, SInt16 pageSize)
{
    const SResourceData table = GetTypeResource(tableType);
    SPageRecord record{};
    if (!FindPageRecord(table, pageSize, &record))
    {
        return -1;
    }
    // -1 asks for the table's own layout, so the first record's page count is returned as stored.
    if (pageSize == -1)
    {
        return record.count;
    }
    // Says how many of the record's pages fit on one requested page. An exact match gives 1; the
    // fallback record of size 1 gives as many as the page size.
    const SInt32 rows = record.pageSize > 0 ? pageSize / record.pageSize : 0;
    if (rows <= 0)
    {
        return -1;
    }
    // Rounds up so that a partly filled last page counts: 20 single entries on pages of 8 give 27
    // / 8, which is 3.
    return static_cast<SInt16>((record.count + rows - 1) / rows);
}

SInt16 CProcess::GetControlForPage(OSType tableType, SInt16 pageSize, SInt16 page, SInt16 position)
{
    const SResourceData table = GetTypeResource(tableType);
    SPageRecord record{};
    if (!FindPageRecord(table, pageSize, &record))
    {
        return -1;
    }
    // 0 means that no control sits at that place; -1 is kept for a table or page size that cannot
    // be used.
    if (page < 0 || position < 0)
    {
        return 0;
    }
    if (pageSize == -1)
    {
        if (page >= record.count || position >= record.pageSize)
        {
            return 0;
        }
        // Multiplied in 64 bits, and IndexAt then checks the position against the indices stored.
        return IndexAt(table, record, static_cast<std::int64_t>(page) * record.pageSize + position);
    }
    const SInt32 rows = record.pageSize > 0 ? pageSize / record.pageSize : 0;
    if (rows <= 0)
    {
        return -1;
    }
    // With 20 single entries and a page size of 8, page 2 starts at entry 16 and has 4 left.
    // Position 3 reads entry 19, and position 4 is past the end and gives 0.
    const SInt32 start = page * rows;
    const SInt32 left = record.count - start;
    if (left <= 0)
    {
        return 0;
    }
    if (position >= std::min(rows, left) * record.pageSize)
    {
        return 0;
    }
    return IndexAt(table, record, static_cast<std::int64_t>(start) * record.pageSize + position);
}

bool CProcess::HasPageTable(OSType tableType, SInt16 pageSize)
{
    const SResourceData table = GetTypeResource(tableType);
    if (table.bytes == nullptr)
    {
        return false;
    }
    // For -1 the presence of the resource is enough; its records are not examined.
    if (pageSize == -1)
    {
        return true;
    }
    SPageRecord record{};
    // The fallback record does not count here, so this can answer false for a page size that
    // GetNumPages still lays out from single entries.
    return FindPageRecord(table, pageSize, &record) && record.pageSize == pageSize;
}

// --- defaults -----------------------------------------------------------------------------------

SInt32 CProcess::HostRequest156(SInt32, SInt32, SInt32, SInt32*)
{
    // Refuses with a code of its own, unlike the many requests below that accept and do nothing.
    return -7304;
}

SInt32 CProcess::SetControlTimeRamp(SInt32, SFicAutoTimeRampData*)
{
    return 0;
}

std::intptr_t CProcess::HostRequest73(SInt32)
{
    return 0;
}

std::intptr_t CProcess::HostRequest74(SInt32)
{
    return 0;
}

SInt32 CProcess::IsBypassed(SInt32, UInt8* bypassed)
{
    Put<UInt8>(bypassed, 0);
    return 0;
}

SInt32 CProcess::HostRequest50(SInt32, UInt8)
{
    return 0;
}

SInt32 CProcess::HostRequest52(SInt32, UInt8* out)
{
    Put<UInt8>(out, 0);
    return 0;
}

SInt32 CProcess::GetBypassControlIfAllowed(UInt32 mask, UInt32* index)
{
    *index = 0;
    if (m_processType == nullptr)
    {
        return 0;
    }
    UInt32 category = 0;
    const SInt32 result = m_processType->GetCategory(0, &category);
    // One shared bit is enough: category 6 with mask 4 gives the bypass index, with mask 1 the
    // index stays 0. The result is the code from GetCategory either way.
    if ((category & mask) != 0)
    {
        SInt32 bypass = 0;
        GetBypassControlIndex(&bypass);
        *index = static_cast<UInt32>(bypass);
    }
    return result;
}

SInt32 CProcess::GetNumMeters(SInt32* count)
{
    // An instance has no meters unless a derived class says so; the meter queries that follow
    // answer 0 to match.
    Put<SInt32>(count, 0);
    return 0;
}

SInt32 CProcess::GetMeterValue(SInt32, SInt32* value)
{
    Put<SInt32>(value, 0);
    return 0;
}

SInt32 CProcess::HostRequest55(SInt32, char*)
{
    return 0;
}

SInt32 CProcess::GetMeterAttribute(SInt32, char* attribute)
{
    Put<char>(attribute, 0);
    return 0;
}

SInt32 CProcess::CountMetersOfKind(char, SInt32* count)
{
    Put<SInt32>(count, 0);
    return 0;
}

SInt32 CProcess::FindMeterOfKind(char, SInt32, SInt32* index)
{
    Put<SInt32>(index, 0);
    return 0;
}

SInt32 CProcess::GetClipped(UInt8* clipped)
{
    Put<UInt8>(clipped, 0);
    return 0;
}

SInt32 CProcess::ClearClipped()
{
    return 0;
}

// CMeterSet calls this on a refresh or reset to have its buffers filled. Doing nothing leaves them
// as their owner last wrote them.
void CProcess::UpdateMeterValues(SInt32*, UInt8*) {}

SInt32 CProcess::HostRequest160(SInt32, SInt32, UInt8)
{
    return 0;
}

SInt32 CProcess::HostRequest161(UInt8*)
{
    return 0;
}

SInt32 CProcess::HostRequest162(SInt32, void*, UInt8*)
{
    return 0;
}

SInt32 CProcess::HostRequest163()
{
    return 0;
}

SInt32 CProcess::HostRequest164(SInt32, SInt32)
{
    return 0;
}

SInt32 CProcess::GetNumChunks(SInt32* count)
{
    // No chunks by default: the count is 0, and the requests for a chunk's ID, name, size or data
    // answer kNoChunk. CompareChunk instead succeeds and reports the chunks as not equal.
    Put<SInt32>(count, 0);
    return 0;
}

SInt32 CProcess::GetChunkID(SInt32, UInt32* chunkID)
{
    Put<UInt32>(chunkID, 0x20202020u);
    return kNoChunk;
}

SInt32 CProcess::GetChunkName(UInt32, UInt8* name)
{
    Put<UInt8>(name, 0);
    return kNoChunk;
}

SInt32 CProcess::GetChunkSize(UInt32, SInt32* size)
{
    Put<SInt32>(size, 0);
    return kNoChunk;
}

SInt32 CProcess::GetChunk(UInt32, SFicPlugInChunk*)
{
    return kNoChunk;
}

SInt32 CProcess::SetChunk(UInt32, SFicPlugInChunk*)
{
    return kNoChunk;
}

SInt32 CProcess::CompareChunk(SFicPlugInChunk*, UInt8* equal)
{
    Put<UInt8>(equal, 0);
    return 0;
}

SInt32 CProcess::GetChangeCount(SInt32* count)
{
    // A negative count means that there is nothing to report: the caller's variable is then left
    // untouched although the result is 0, so it must be set beforehand.
    if (m_changeCount >= 0)
    {
        Put<SInt32>(count, m_changeCount);
    }
    return 0;
}

SInt32 CProcess::HostRequest165(char*)
{
    return 0;
}

SInt32 CProcess::HostRequest171(void*)
{
    return 0;
}

SInt32 CProcess::HostRequest71(SInt32, UInt8)
{
    return 0;
}

SInt32 CProcess::GetDelaySamples(SInt16* samples)
{
    Put<SInt16>(samples, 0);
    return 0;
}

SInt32 CProcess::GetDelaySamplesLong(SInt32* samples)
{
    SInt16 shortSamples = 0;
    // Widens the 16-bit answer, so overriding GetDelaySamples serves both requests. A delay above
    // 32767 samples needs an override of this one too.
    const SInt32 result = GetDelaySamples(&shortSamples);
    Put<SInt32>(samples, shortSamples);
    return result;
}

SInt32 CProcess::GetPortFormat(SInt16, SInt16, char*)
{
    return 0;
}

SInt32 CProcess::CheckPortFormat(SInt16, SInt16, char*)
{
    return 0;
}

SInt32 CProcess::HostRequest96(SInt16, SInt16, SInt16, SInt16*)
{
    return 0;
}

SInt32 CProcess::HostRequest97(SInt16, SInt16, SInt16, SInt16, char*)
{
    return 0;
}

SInt32 CProcess::CopyInputFormat()
{
    // Unlike the requests that answer 0, this one tells the caller that nothing was done.
    return kNotImplemented;
}

SInt32 CProcess::HostRequest102(SInt32, SInt32)
{
    return 0;
}

SInt32 CProcess::HostRequest103(SInt16, SInt32, SInt32*)
{
    // The result is 0 but the output is not written, so the caller's variable keeps what it held.
    return 0;
}

SInt32 CProcess::AdjustValueB(SInt32*)
{
    // Leaves the value as it came in, which makes no adjustment the default; AdjustValueA does the
    // same.
    return 0;
}

SInt32 CProcess::AdjustValueA(SInt32*)
{
    return 0;
}

SInt32 CProcess::GetExtraName(SInt32, UInt8*)
{
    return kNotImplemented;
}

SInt32 CProcess::HandleUnknownToken(void*)
{
    // A token nobody knows is ignored and does not count as a failure.
    return 0;
}

SInt32 CProcess::HostRequest141(SFicPlugInSpec*, SInt32, SInt32* out)
{
    Put<SInt32>(out, 0);
    return 0;
}

SInt32 CProcess::HostRequest142(SFicPlugInSpec*, SInt32, SInt32* out)
{
    Put<SInt32>(out, 0);
    return 0;
}

SInt32 CProcess::HostRequest143(SInt32, UInt8)
{
    return 0;
}

SInt32 CProcess::GetNumAOSInfos(SInt32*)
{
    // The count is not written, so the caller must look at the result before using it.
    return kNotImplemented;
}

SInt32 CProcess::GetAOSInfo(SInt32, SFicPlugInStemInfo*)
{
    return kNotImplemented;
}

SInt32 CProcess::GetLifetimeObject(IACFUnknown** object)
{
    // Success with a null object means that there is none; the caller must test the pointer, not
    // just the result.
    Put<IACFUnknown*>(object, nullptr);
    return 0;
}

SInt32 CProcess::HostRequest151(SInt32, SInt32)
{
    return 0;
}

SInt32 CProcess::HostRequest152(SInt32, SInt32*)
{
    // As with HostRequest153 and HostRequest155 below, the output stays unwritten.
    return 0;
}

SInt32 CProcess::HostRequest153(SInt32*)
{
    return 0;
}

SInt32 CProcess::HostRequest154(SInt32, SInt32)
{
    return 0;
}

SInt32 CProcess::HostRequest155(SInt32, SInt32*)
{
    return 0;
}

SInt32 CProcess::HostRequest157(SInt32, UInt8)
{
    return 0;
}

SInt32 CProcess::HostRequest168(void*)
{
    return 0;
}

SInt32 CProcess::HostRequest169(SFileList*, SFileList*)
{
    // Neither list is read or changed; a derived class that works with files has to override this.
    return 0;
}

SInt32 CProcess::HostRequest170(SFileList*, SFileList*, UInt8)
{
    return 0;
}

SInt32 CProcess::HostRequest173()
{
    return 0;
}

SInt32 CProcess::HostRequest144()
{
    return 0;
}
