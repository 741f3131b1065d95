#pragma once

// The host's structure service for the shell's tests: a host stand-in whose callback the plug-in
// group hands out, the engine library bound (for its gestalts), and nothing kept for the next test.

#include <gtest/gtest.h>

#include <vector>

#include "platform/protools/ProToolsHost.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/TestGroup.h"
#include "protools/library/hostlibs/LibAccess.h"
#include "protools/library/hostlibs/StructureService.h"

using ShellWords = std::vector<FicDescriptionWord>;

inline FicDescriptionWord ShellWord(const void* pointer)
{
    return reinterpret_cast<FicDescriptionWord>(pointer);
}

class ShellTest : public HostLibsTest
{
protected:
    void SetUp() override
    {
        ForgetStructureService();
        StartHost();
        ASSERT_EQ(BindDAELibAccess(), 0);
        m_group.SetHostCallback(ProToolsStandIn::CProToolsHost::HostCallback());
    }
    void TearDown() override
    {
        m_group.SetHostCallback(nullptr);
        ForgetStructureService();
        HostLibsTest::TearDown();
    }

    ProToolsStandIn::CProToolsHost& Host() { return *m_host; }
    const ProToolsStandIn::SHostStructure* Structure(const void* object) const
    {
        const auto found = m_host->Structures().find(const_cast<void*>(object));
        return found == m_host->Structures().end() ? nullptr : &found->second;
    }
    // Every description of the object so far; empty when it is not registered.
    std::vector<ShellWords> Descriptions(const void* object) const
    {
        const auto* structure = Structure(object);
        return structure == nullptr ? std::vector<ShellWords>{} : structure->descriptions;
    }

    CTestGroup m_group;
};
