/*
 * Checks that an object held in a THolder base is alive for as long as a sibling base uses it, and
 * that copying the holder copies that object. Constructors and destructors append to one global
 * event list, which each test clears first and compares once its objects have left scope.
 */
#include "core/Holder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> g_events;

class CStreams
{
public:
    explicit CStreams(int count) : m_count(count) { g_events.push_back("streams made"); }
    CStreams(const CStreams& other) : m_count(other.m_count) { g_events.push_back("streams copied"); }
    ~CStreams() { g_events.push_back("streams gone"); }
    int m_count;
};

// A base that is handed the held object while it is built and uses it until it is destroyed.
class CProcessorBase
{
public:
    explicit CProcessorBase(CStreams& streams) : m_streams(streams)
    {
        g_events.push_back("base sees " + std::to_string(m_streams.m_count));
    }
    CProcessorBase(const CProcessorBase&) = delete;
    virtual ~CProcessorBase() { g_events.push_back("base sees " + std::to_string(m_streams.m_count)); }

private:
    // Read again in the destructor, so the referenced object has to outlive this base.
    CStreams& m_streams;
};

// The order of the bases matters: they are built left to right and destroyed in reverse, so
// swapping them would hand CProcessorBase an object not yet built.
class CProcessor : private Velto::Core::THolder<CStreams>, public CProcessorBase
{
public:
    CProcessor() : THolder(2), CProcessorBase(m_held) {}
    int GetStreamCount() const { return m_held.m_count; }
};

TEST(THolder, HeldObjectOutlivesTheOtherBases)
{
    g_events.clear();
    {
        CProcessor processor;
        EXPECT_EQ(processor.GetStreamCount(), 2);
    }
    const std::vector<std::string> expected = {"streams made", "base sees 2", "base sees 2", "streams gone"};
    EXPECT_EQ(g_events, expected);
}

class CCopyable : public Velto::Core::THolder<CStreams>
{
public:
    CCopyable() : THolder(3) {}
    int GetCount() const { return m_held.m_count; }
};

TEST(THolder, CopyingCopiesTheHeldObject)
{
    g_events.clear();
    {
        CCopyable original;
        CCopyable copy(original);
        EXPECT_EQ(copy.GetCount(), 3);
    }
    // Two "streams gone" entries show that the copy owns its own object.
    const std::vector<std::string> expected = {"streams made", "streams copied", "streams gone",
                                               "streams gone"};
    EXPECT_EQ(g_events, expected);
}

} // namespace
