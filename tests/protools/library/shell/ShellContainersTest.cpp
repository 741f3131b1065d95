/*
 * Exercises the shell's small containers and packed descriptions, using the addresses of local
 * variables as the stored values. The set and the name list count positions from 1, and the map is
 * reached through free functions on a created object. A description list is filled, packed, then
 * read back in the order it was filled. The live set count is shared by the whole process, so it
 * is compared with a value taken at the start.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "protools/library/shell/Description.h"
#include "protools/library/shell/NameList.h"
#include "protools/library/shell/Set.h"
#include "protools/library/shell/ShellErrors.h"
#include "protools/library/shell/VoidPtrMap.h"

namespace
{

TEST(ShellSetTest, KeepsDistinctElementsInOrder)
{
    int a = 0, b = 0, c = 0;
    const std::int32_t liveBefore = CSetBase::GetLiveCount();
    {
        // The inner scope destroys both sets before the live count is read again.
        CSet<int*> set;
        EXPECT_EQ(CSetBase::GetLiveCount(), liveBefore + 1);
        EXPECT_GE(CSetBase::GetHighestCount(), liveBefore + 1);
        set.Add(&a);
        set.Add(&b);
        EXPECT_EQ(set.Add(&a), set.Find(&a)); // already present: same node, nothing added
        set.Add(&c);
        EXPECT_EQ(set.GetCount(), 3);
        set.Remove(&b);
        int absent = 0;
        set.Remove(&absent);
        EXPECT_EQ(set.GetCount(), 2);
        EXPECT_EQ(set.GetAt(1), &a);
        EXPECT_EQ(set.GetAt(2), &c);
        EXPECT_EQ(set.GetAt(0), nullptr);
        EXPECT_EQ(set.GetAt(3), nullptr);
        EXPECT_EQ(set.Find(&b), nullptr);

        CSet<int*> other;
        other.Add(&b);
        // The set holds a and c here, so other becomes b, a, c and c sits at position 3. Assign
        // then drops b and leaves a, c.
        other.AddAll(set);
        EXPECT_EQ(other.GetCount(), 3);
        EXPECT_EQ(other.GetAt(3), &c);
        other.Assign(set);
        EXPECT_EQ(other.GetCount(), 2);
        EXPECT_EQ(other.GetAt(1), &a);
    }
    EXPECT_EQ(CSetBase::GetLiveCount(), liveBefore);
    EXPECT_STREQ(CSetBase::StatisticsName(), "Maximum # of CSet<T>");
}

TEST(ShellNameListTest, ChoosesTheFirstNameThatFits)
{
    CNameList names;
    AddName(names, "Fifteen letters");
    AddName(names, "Sixsix");
    // The temporary string dies with this statement, so the length read below depends on the list
    // keeping its own copy.
    AddName(names, std::string(80, 'x').c_str()); // kept to 63 characters
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_EQ(std::string(names.GetAt(3)->text).size(), 63u);

    CNameList twoNames;
    AddName(twoNames, "Fifteen letters");
    AddName(twoNames, "Sixsix");
    CNameList empty;
    const struct
    {
        const CNameList* list;
        // Characters allowed before the terminator. With room 4 neither 15 nor 6 characters fit,
        // and the last name is cut to its first 4.
        std::int32_t room;
        const char* expected;
    } cases[] = {
        {&twoNames, 10, "Sixsix"},
        {&twoNames, 4, "Sixs"},
        {&twoNames, 20, "Fifteen letters"},
        {&empty, 10, ""},
    };
    for (const auto& c : cases)
    {
        char text[32];
        // With no zero byte in the buffer beforehand, the comparison matches only if ChooseName
        // writes the terminator itself, even for an empty list.
        std::memset(text, '?', sizeof text);
        const std::int32_t length = ChooseName(*c.list, SNameBuffer{c.room, text});
        EXPECT_STREQ(text, c.expected) << c.room;
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(c.expected)));
    }
}

TEST(ShellVoidPtrMapTest, StoresLooksUpErasesAndDumps)
{
    CVoidPtrMap* map = CreateVoidPtrMap();
    int a = 0, b = 0;
    Store(map, 7, &a);
    Store(map, -2, &b);
    Store(map, 7, &b); // replaces
    EXPECT_EQ(Lookup(map, 7), &b);
    EXPECT_EQ(Lookup(map, 8), nullptr);

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    Dump(map, out);
    // The stream has to be repositioned between writing and reading.
    std::rewind(out);
    char line[128];
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    // The address after this prefix differs between runs, so only the start of the line is
    // compared.
    EXPECT_EQ(std::string(line).rfind("Dumping CVoidPtrMap  0x", 0), 0u);
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    // Keys sort as signed numbers: -2 comes before 7 although its 32-bit pattern is the larger.
    EXPECT_EQ(std::string(line).rfind(" item:  key: -2 (0xfffffffe)  value: ", 0), 0u); // key order
    std::fclose(out);

    Erase(map, 7);
    EXPECT_EQ(Lookup(map, 7), nullptr);
    DestroyVoidPtrMap(map);
}

TEST(ShellDescriptionTest, PacksWordsPointersAndIdentities)
{
    CDescriptionList list;
    int object = 0;
    SPlugInIdentity identity;
    for (int k = 0; k < 5; ++k)
    {
        identity.words[k] = 10 + k;
    }
    list.AddWord(0xFFFFE471u);
    list.AddPointer(&object);
    list.AddIdentity(identity);
    const SFicStructureDescription* packed = list.Pack();
    // One word, one pointer and five identity words make 7, since a pointer takes a single word.
    ASSERT_EQ(packed->fByteSize, static_cast<SInt32>(7 * sizeof(FicDescriptionWord)));
    EXPECT_EQ(packed->fWords, packed->fOwnedBuffer);

    CDescriptionReader reader(*packed);
    EXPECT_EQ(reader.ReadWord(), 0xFFFFE471u);
    EXPECT_EQ(reader.ReadPointer(), &object); // an address survives whole
    EXPECT_EQ(reader.ReadIdentity(), identity);
    EXPECT_TRUE(reader.AtEnd());

    list.PadToByteSize(9 * sizeof(FicDescriptionWord));
    EXPECT_EQ(list.GetWordCount(), 9u);
}

TEST(ShellDescriptionTest, ReadingPastTheEndThrowsMinusOne)
{
    CDescriptionList list;
    list.AddIdentity(SPlugInIdentity{});
    CDescriptionReader reader(*list.Pack());
    reader.ReadIdentity();
    try
    {
        // The identity used up all five words. The handler takes exactly std::int16_t, because
        // exception matching does no integer conversion.
        reader.ReadWord();
        FAIL() << "a sixth word was read";
    }
    catch (std::int16_t status)
    {
        EXPECT_EQ(status, -1);
    }
}

} // namespace
