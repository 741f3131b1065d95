/*
 * Tests the base behaviour of a process: its list of controls, the host's queries and their
 * defaults, page tables, and the binding of control views. Control indices count from one, and
 * most queries outside the list give a default with result 0 instead of failing. Two fake view
 * classes record what the process does to them, so a test can follow a value from SetControlValue
 * to the view and count redraws. The view exists between Initialize and Shutdown, and its control
 * views are bound while a port is set. No DAE server is made, so edits are stored at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "protools/library/ProcessTestSupport.h"
#include "protools/library/process/ProcessView.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"

namespace
{

SInt32 ProcessCallCode(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    return 0;
}

class CFakeControlView : public IProcessControlView
{
public:
    CFakeControlView(OSType id, bool processView) : m_id(id), m_processView(processView) {}

    void Bind(CProcess* process, SInt32 controlIndex, bool redraw) override
    {
        boundProcess = process;
        boundIndex = controlIndex;
        // Unbinding shows 0. Binding fetches the process's current value at once, so a value set
        // before the binding is shown as well.
        shownValue = 0;
        if (process != nullptr)
        {
            process->GetControlValue(controlIndex, &shownValue);
        }
        redraws += redraw ? 1 : 0;
    }
    void RedrawEditors() override { ++redraws; }
    bool IsProcessControlView() const override { return m_processView; }
    SInt32 GetBoundIndex() const override { return boundIndex; }
    OSType GetID() const override { return m_id; }
    UInt8 GetHighlight() const override { return highlight; }
    void SetHighlight(UInt8 on) override { highlight = on; }
    // The text pointer leads into this object's own string and holds until the next
    // SetHighlightDetails.
    void GetHighlightDetails(SInt16* a, SInt16* b, const char** text) const override
    {
        *a = detailA;
        *b = detailB;
        *text = detailText.c_str();
    }
    void SetHighlightDetails(SInt16 a, SInt16 b, const char* text) override
    {
        detailA = a;
        detailB = b;
        // Copied, so the caller's text need not stay alive. A null pointer, which std::string
        // cannot take, becomes an empty text.
        detailText = text == nullptr ? "" : text;
    }

    CProcess* boundProcess = nullptr;
    // 0 means unbound, as controls count from one.
    SInt32 boundIndex = 0;
    SInt32 shownValue = 0;
    int redraws = 0;
    UInt8 highlight = 0;
    SInt16 detailA = 0;
    SInt16 detailB = 0;
    std::string detailText;

private:
    OSType m_id;
    bool m_processView;
};

// A view holding control views; it reports into the test's fields, which outlive it.
class CFakeView : public IProcessView
{
public:
    // The control views stay the caller's: this class keeps the pointers and deletes nothing.
    explicit CFakeView(std::vector<CFakeControlView*> views) : m_views(std::move(views)) {}
    void Initialize() override {}
    void SetPort(OpaqueGrafPtr* port) override { m_port = port; }
    // Carbon orders a Rect as top, left, bottom, right, so the right edge is 4.
    void GetRect(Rect* rect) override { *rect = Rect{1, 2, 3, 4}; }
    void Draw(Rect*) override {}
    void MouseDown(EventRecord*) override {}
    void KeyDown(EventRecord*, UInt8* handled) override { *handled = 1; }
    void MoveTo(SInt16, SInt16) override {}
    void SetActive(bool) override {}
    IProcessControlView* FindSubView(OSType id) override
    {
        // kNoID stands for a missing ID, so it must match no view, not even one that carries it.
        if (id == CProcess::kNoID)
        {
            return nullptr;
        }
        for (CFakeControlView* view : m_views)
        {
            if (view->GetID() == id)
            {
                return view;
            }
        }
        return nullptr;
    }
    // Counts from zero, unlike control indices, and answers null past either end.
    IProcessControlView* GetControlView(SInt32 index) override
    {
        return index >= 0 && index < static_cast<SInt32>(m_views.size())
                   ? m_views[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    SInt32 GetControlIndexAt(Point) override { return 2; }

private:
    std::vector<CFakeControlView*> m_views;
    OpaqueGrafPtr* m_port = nullptr;
};

// Adds the controls but does not initialise the process. The IDs run Ctl1, Ctl2 and so on with a
// single digit, so count must not pass 9.
CTestProcess* WithDiscreteControls(CTestProcess& process, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const char id[5] = {'C', 't', 'l', static_cast<char>('1' + i), 0};
        process.AddControl(new CPluginControl_Discrete(FourChars(id), "Control\nCtl", 0, 100, 10 * i, 1));
    }
    return &process;
}

TEST(ProcessTest, TheControlListCountsFromOne)
{
    CTestProcess process;
    WithDiscreteControls(process, 2);
    EXPECT_EQ(ProcessCallCode([&] { process.AddControl(nullptr); }), kDAEErrNullPointer);
    EXPECT_EQ(ProcessCallCode([&] { process.GetControl(0); }), kDAEErrControlIndex);
    EXPECT_EQ(ProcessCallCode([&] { process.GetControl(3); }), kDAEErrControlIndex);
    EXPECT_EQ(process.GetControl(1)->GetID(), FourChars("Ctl1"));
    EXPECT_EQ(process.GetControl(2)->GetID(), FourChars("Ctl2"));
    SInt16 count = 0;
    process.GetNumControls(&count);
    EXPECT_EQ(count, 2);

    // Queries of an index outside the list answer their defaults with result 0.
    for (SInt32 index : {0, 3, -1})
    {
        SInt16 flag = 9;
        SInt32 steps = 9, orientation = 9, type = 9, value = 9, extra = 9, nameID = 9;
        EXPECT_EQ(process.GetControlFlag(index, &flag), 0);
        EXPECT_EQ(process.GetControlNumSteps(index, &steps), 0);
        EXPECT_EQ(process.GetControlOrientation(index, &orientation), 0);
        EXPECT_EQ(process.GetControlType(index, &type), 0);
        EXPECT_EQ(process.GetControlValue(index, &value), 0);
        EXPECT_EQ(process.HostRequest82(index, &extra), 0);
        EXPECT_EQ(process.GetControlNameID(index, &nameID), 0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(orientation, 1);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(extra, 0);
        EXPECT_EQ(nameID, 0);
        char name[32] = "x";
        EXPECT_EQ(process.GetControlName(index, name), 0);
        EXPECT_STREQ(name, "");
        OSType id = 0;
        EXPECT_EQ(process.GetControlID(index, &id), kDAEErrControlIndex);
        EXPECT_EQ(id, CProcess::kNoID);
    }

    SInt16 flag = 0;
    SInt32 steps = 0;
    process.GetControlFlag(1, &flag);
    process.GetControlNumSteps(1, &steps);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(steps, 101);
}

TEST(ProcessTest, ValuesChangesAndSaturation)
{
    CTestProcess process;
    WithDiscreteControls(process, 1);
    SInt32 changes = -1;
    EXPECT_EQ(process.SetControlValue(5, 1234), 0); // nothing stored, still counted
    process.GetChangeCount(&changes);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(process.SetControlValue(1, 1234), 0);
    SInt32 value = 0;
    process.GetControlValue(1, &value);
    EXPECT_EQ(value, 1234);

    constexpr SInt32 kMax = std::numeric_limits<SInt32>::max();
    constexpr SInt32 kMin = std::numeric_limits<SInt32>::min();
    // Control values span the whole 32-bit range, whatever steps the control has. kMax - 1 plus 5
    // must stop at kMax, as signed overflow is undefined in C++, while kMin + kMax fits and gives
    // -1.
    const struct
    {
        SInt32 start;
        SInt32 delta;
        SInt32 expected;
    } cases[] = {{kMax, 1, kMax}, {kMin, -1, kMin}, {kMax - 1, 5, kMax}, {100, -300, -200}, {kMin, kMax, -1}};
    for (const auto& c : cases)
    {
        // Both ways of adding must give the same results. The start value is set anew in each
        // round because the one before changed it.
        for (bool fromUser : {true, false})
        {
            process.SetControlValue(1, c.start);
            if (fromUser)
            {
                process.IncrementControlValue(1, c.delta);
            }
            else
            {
                process.StepControlValue(1, c.delta);
            }
            process.GetControlValue(1, &value);
            EXPECT_EQ(value, c.expected) << c.start << " + " << c.delta;
        }
    }
    // Without the host's automation a user's edit reaches the view too.
    EXPECT_FALSE(process.updates.empty());
}

TEST(ProcessTest, TextsNamesAndTypedValues)
{
    CTestProcess process;
    process.AddControl(
        new CPluginControl_OnOff(FourChars("bypa"), "Bypass\nByp", 0, 1, "ABCDEFGHIJKLMNOPQRSTUV", "no"));
    process.AddControl(new CMilliControl(FourChars("Gain"), "Gain", -1e6, 1e6, 0.0, 1, nullptr, nullptr));

    char text[300];
    // The filling has no zero, so the first text must bring its own terminator.
    std::memset(text, 'z', sizeof text);
    const SInt32 on = LongToControlValue(1, 0, 1);
    EXPECT_EQ(process.GetControlValueTextOfLength(1, on, text, 112), 0); // 112 means 12
    EXPECT_STREQ(text, "ABCDEFGHIJKL");
    EXPECT_EQ(process.GetControlValueTextOfLength(9, on, text, 112), 0);
    EXPECT_STREQ(text, "");

    unsigned char pascal[256];
    EXPECT_EQ(process.GetControlValueText(1, on, pascal, 5), 0);
    // A Pascal string: the first byte holds the length, 5, and the letters start at the second.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]), "ABCDE");

    SInt16 status = 9;
    // A room of 4 is too small for "Bypass", so the second alternative is taken. GetControlName
    // below, called without a length, gives the first.
    EXPECT_EQ(process.GetControlNameOfLength(1, text, 4, FourChars("PcTL"), &status), 0);
    EXPECT_STREQ(text, "Byp");
    EXPECT_EQ(status, 0);
    status = 9;
    EXPECT_EQ(process.GetControlNameOfLength(7, text, 4, FourChars("PcTL"), &status), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(process.GetControlName(1, text), 0);
    EXPECT_STREQ(text, "Bypass");

    SInt32 value = 5;
    EXPECT_EQ(process.ControlTextToValue(2, &value, "2.5"), 0);
    EXPECT_EQ(value, 2500);
    // Text the control cannot read comes back as a result code; no exception leaves the call.
    EXPECT_EQ(process.ControlTextToValue(2, &value, "loud"), kDAEErrUnexpected);
    EXPECT_EQ(process.ControlTextToValue(3, &value, "1"), 0);
    EXPECT_EQ(value, 0);

    UInt8 valid = 0;
    process.IsValidControlCharacter(1, 'O', &valid);
    EXPECT_EQ(valid, 1);
    process.IsValidControlCharacter(3, '1', &valid);
    EXPECT_EQ(valid, 0);

    process.SetControlDefaultValue(2, 7000);
    process.GetControlDefaultValue(2, &value);
    EXPECT_EQ(value, 7000);
    process.SetControlValue(2, 4000);
    process.GetControlDefaultValue(4, &value); // no such control: its value, which is 0
    EXPECT_EQ(value, 0);
}

TEST(ProcessTest, Defaults)
{
    CTestProcess process;
    UInt32 chunkID = 0;
    UInt8 name[4] = {9};
    SInt32 size = 9, out = 9;
    UInt8 flag = 9;
    // The calls run in the order listed while the table is initialised, so the variables they
    // write already hold their final values when the loop checks the results. out is passed to
    // three of the calls, and GetBypassControlIndex is the last of them.
    const struct
    {
        const char* what;
        SInt32 result;
        SInt32 expected;
    } cases[] = {
        {"GetChunkID", process.GetChunkID(1, &chunkID), -7157},
        {"GetChunkName", process.GetChunkName(1, name), -7157},
        {"GetChunkSize", process.GetChunkSize(1, &size), -7157},
        {"GetChunk", process.GetChunk(1, nullptr), -7157},
        {"SetChunk", process.SetChunk(1, nullptr), -7157},
        {"GetExtraName", process.GetExtraName(1, name), -7000},
        {"CopyInputFormat", process.CopyInputFormat(), -7000},
        {"GetNumAOSInfos", process.GetNumAOSInfos(&out), -7000},
        {"HostRequest156", process.HostRequest156(0, 0, 0, &out), -7304},
        {"SetInputCount", process.SetInputCount(2), -7152},
        {"SetOutputCount", process.SetOutputCount(2), -7153},
        {"IsInputConnected", process.IsInputConnected(1, &flag), 0},
        {"GetBypassControlIndex", process.GetBypassControlIndex(&out), 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    EXPECT_EQ(chunkID, 0x20202020u);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(process.GetTypeIndex(), -1);
    EXPECT_EQ(process.GetInstanceID(), -1);
    EXPECT_EQ(process.GetSampleRate(), 44100);
    EXPECT_EQ(process.HasRendered(), 1);
    char base[CProcess::kBaseNameRoom];
    process.GetBaseName(base);
    EXPECT_STREQ(base, "Plug-Ins/Undefined BaseName");

    SFicPlugInSpec spec{};
    for (UInt32 i = 0; i < 8; ++i)
    {
        // Eight different words, so that a lost or swapped one shows in the comparison of bytes.
        spec.fHostWords[i] = i + 1;
    }
    spec.fInstanceID = 77;
    process.SetPlugInSpec(&spec);
    SFicPlugInSpec back{};
    process.GetPlugInSpec(&back);
    EXPECT_EQ(std::memcmp(&spec, &back, sizeof spec), 0);
}

TEST(ProcessTest, BypassControlOnlyForTheHostsCategories)
{
    class CBypassProcess : public CTestProcess
    {
    public:
        SInt32 GetBypassControlIndex(SInt32* index) override
        {
            *index = 7;
            return 0;
        }
    };
    CBypassProcess process;
    UInt32 index = 9;
    EXPECT_EQ(process.GetBypassControlIfAllowed(0xFF, &index), 0); // no type
    EXPECT_EQ(index, 0u);
    CTestProcessType type;
    // The type's 4 is matched bit by bit against the mask passed in: 2 shares no bit with it and
    // gives 0, 6 contains it and gives the process's 7. Without a type even 0xFF gives 0.
    type.gestalts[21] = 4;
    process.SetProcessType(&type);
    process.GetBypassControlIfAllowed(2, &index);
    EXPECT_EQ(index, 0u);
    process.GetBypassControlIfAllowed(6, &index);
    EXPECT_EQ(index, 7u);
}

// Page tables: 16-bit words, most significant byte first.
std::vector<UInt8> PageTable(std::initializer_list<int> words)
{
    std::vector<UInt8> bytes;
    for (int w : words)
    {
        // Masking after the shift keeps negative words in two's complement: -2 becomes FF FE.
        bytes.push_back(static_cast<UInt8>((w >> 8) & 0xFF));
        bytes.push_back(static_cast<UInt8>(w & 0xFF));
    }
    return bytes;
}

TEST(ProcessTest, PageTables)
{
    const OSType kPages = FourChars("PgTL");
    CTestProcess process;
    // Only a page-size-1 record: 10 rows of one index each (indices 11 to 20).
    process.tables[kPages] = PageTable({1, 10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0});
    EXPECT_EQ(process.GetNumPages(kPages, 4), 3);
    // Page and row count from zero: page 2, row 1 is 2 * 4 + 1 = 9, the tenth index. Row 2 would
    // be 10, past the last index, and gives 0.
    EXPECT_EQ(process.GetControlForPage(kPages, 4, 2, 1), 20); // the tenth index
    EXPECT_EQ(process.GetControlForPage(kPages, 4, 2, 2), 0);  // the third page holds two rows
    EXPECT_EQ(process.GetControlForPage(kPages, 4, 3, 0), 0);
    EXPECT_EQ(process.GetControlForPage(kPages, 4, 0, 3), 14);
    // Only a record of exactly this page size counts here, not the fallback that answered above;
    // -1 accepts any record.
    EXPECT_FALSE(process.HasPageTable(kPages, 4));
    EXPECT_TRUE(process.HasPageTable(kPages, 1));
    EXPECT_TRUE(process.HasPageTable(kPages, -1));
    // With -1 the first record is used at its own page size, here 1, so page 9 holds 20 and a row
    // 1 lies outside the page.
    EXPECT_EQ(process.GetNumPages(kPages, -1), 10);
    EXPECT_EQ(process.GetControlForPage(kPages, -1, 9, 0), 20);
    EXPECT_EQ(process.GetControlForPage(kPages, -1, 10, 0), 0);
    EXPECT_EQ(process.GetControlForPage(kPages, -1, 1, 1), 0);

    // A page size below the record's (0 included) leaves no rows: no answer, no division.
    EXPECT_EQ(process.GetNumPages(kPages, 0), -1);
    EXPECT_EQ(process.GetControlForPage(kPages, 0, 0, 0), -1);
    EXPECT_FALSE(process.HasPageTable(kPages, 0));

    // Two records: an exact match wins over the fallback.
    process.tables[kPages] = PageTable({1, 3, 3, 1, 2, 3, 2, 2, 4, 5, 6, 7, 8, 0});
    EXPECT_EQ(process.GetNumPages(kPages, 2), 2);
    EXPECT_EQ(process.GetNumPages(kPages, 6), 1);
    EXPECT_EQ(process.GetControlForPage(kPages, 2, 1, 1), 8);
    EXPECT_EQ(process.GetControlForPage(kPages, 4, 0, 3), 0); // the fallback record holds three
    EXPECT_EQ(process.GetNumPages(kPages, 3), 1);             // no record of 3: the page-size-1 record
    EXPECT_TRUE(process.HasPageTable(kPages, 2));
    EXPECT_EQ(process.GetNumPages(kPages, -1), 3);

    // No table of that type.
    EXPECT_EQ(process.GetNumPages(FourChars("MkTL"), 4), -1);
    EXPECT_EQ(process.GetControlForPage(FourChars("MkTL"), 4, 0, 0), -1);
    EXPECT_FALSE(process.HasPageTable(FourChars("MkTL"), -1));
}

TEST(ProcessTest, PageTablesReadFromFilesStayWithinTheTable)
{
    const OSType kPages = FourChars("PgTL");
    CTestProcess process;
    // The record claims ten indices but the table ends after three, without a terminator.
    process.tables[kPages] = PageTable({1, 10, 10, 1, 2, 3});
    EXPECT_EQ(process.GetNumPages(kPages, 4), -1);
    EXPECT_EQ(process.GetControlForPage(kPages, -1, 5, 0), -1);
    // The count promises more pages than the record holds indices.
    process.tables[kPages] = PageTable({2, 5, 4, 1, 2, 3, 4, 0});
    EXPECT_EQ(process.GetControlForPage(kPages, -1, 1, 1), 4);
    EXPECT_EQ(process.GetControlForPage(kPages, -1, 3, 0), 0);
    EXPECT_EQ(process.GetControlForPage(kPages, 2, 2, 0), 0); // the third page begins past the indices
    // An odd byte at the end and a half record.
    process.tables[kPages] = std::vector<UInt8>{0, 1, 0};
    EXPECT_EQ(process.GetNumPages(kPages, -1), -1);
    // A negative index count.
    process.tables[kPages] = PageTable({1, 3, -2, 0});
    EXPECT_EQ(process.GetNumPages(kPages, 1), -1);
}

TEST(ProcessTest, ViewBindingFollowsThePort)
{
    // Declared before the process, whose view keeps pointers to them, so they are destroyed after
    // it.
    CFakeControlView first(FourChars("Ctl1"), true);
    CFakeControlView third(FourChars("Ctl3"), true);
    CFakeControlView orphan(FourChars("Free"), true);
    CTestProcess process;
    WithDiscreteControls(process, 2);
    // Must be set before Initialize, which creates the view.
    process.makeView = [&] { return new CFakeView({&first, &third, &orphan}); };
    process.Initialize();
    ASSERT_NE(process.GetView(), nullptr);
    process.SetControlValue(1, 555);

    // The fake view stores this address and does not follow it, so no real port is needed.
    auto* port = reinterpret_cast<OpaqueGrafPtr*>(0x1234);
    // Setting a port binds each control to the view with the same ID: control 1 and 'Ctl1' meet,
    // and the view shows the 555 that was set before there was a port.
    process.SetViewPort(port);
    EXPECT_EQ(first.boundProcess, &process);
    EXPECT_EQ(first.boundIndex, 1);
    EXPECT_EQ(first.shownValue, 555);
    EXPECT_EQ(first.redraws, 1);
    EXPECT_EQ(third.boundProcess, nullptr); // control 2 is 'Ctl2': no view of it

    process.SetViewPort(nullptr);
    EXPECT_EQ(first.boundProcess, nullptr);
    EXPECT_EQ(first.boundIndex, 0);
    EXPECT_EQ(first.redraws, 2);

    // An index without a control but with a view bound to it answers the view's ID.
    orphan.Bind(&process, 9, false);
    OSType id = 0;
    EXPECT_EQ(process.GetControlID(9, &id), 0);
    EXPECT_EQ(id, FourChars("Free"));
    EXPECT_EQ(process.GetControlID(8, &id), kDAEErrControlIndex);

    process.SetControlHighlight(1, true, 3, 4, "hi");
    EXPECT_EQ(first.highlight, 1);
    EXPECT_EQ(first.detailA, 3);
    EXPECT_EQ(first.detailB, 4);
    EXPECT_EQ(first.detailText, "hi");
    // Sets only the state and the first detail; the second detail and the text stay from the call
    // before.
    process.SetControlHighlightState(1, 0, 8);
    EXPECT_EQ(first.highlight, 0);
    EXPECT_EQ(first.detailA, 8);
    EXPECT_EQ(first.detailB, 4);
    EXPECT_EQ(first.detailText, "hi");
    SInt16 on = 9, a = 9;
    process.GetControlHighlight(1, &on, &a);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(a, 8);
    process.GetControlHighlight(2, &on, &a); // no view of control 2
    EXPECT_EQ(on, 0);
    EXPECT_EQ(a, 0);

    const int before = first.redraws;
    process.UpdateControlView(1, 0);
    EXPECT_EQ(first.redraws, before + 1);

    SInt32 index = 0;
    process.GetControlIndexAtPoint(Point{5, 5}, &index);
    EXPECT_EQ(index, 2);
    Rect rect{};
    process.GetViewRect(&rect);
    EXPECT_EQ(rect.right, 4);

    process.Shutdown();
    EXPECT_EQ(process.GetView(), nullptr);
    // With the view gone a point hits no control, and the answer is 0 instead of the fake view's
    // 2.
    process.GetControlIndexAtPoint(Point{5, 5}, &index);
    EXPECT_EQ(index, 0);
}

TEST(ProcessTest, InitializeWithoutAView)
{
    CTestProcess process;
    process.makeView = [] { return nullptr; };
    // A missing view makes Initialize throw, here turned into its code.
    EXPECT_EQ(ProcessCallCode([&] { process.Initialize(); }), kDAEErrNullPointer);
    EXPECT_EQ(process.GetView(), nullptr);
}

} // namespace
