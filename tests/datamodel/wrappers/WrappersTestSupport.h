#pragma once

// Shared pieces of the wrapper tests: a check of a published description against a row of
// expectations, and a 3D object shaped like the widget library's.

#include "datamodel/ParamInfo.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace TessellarTest
{

struct SDescriptionCase
{
    const char* what; // the trace of the case: the published name, or what the description is of
    std::int32_t type;
    double min, max, defaultValue;
    const char* name;
};

inline void ExpectDescription(const Velto::DataModel::Objects::IConstParamInfo& info,
                              const SDescriptionCase& c)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(info.GetType(), c.type);
    EXPECT_EQ(info.GetMin(), c.min);
    EXPECT_EQ(info.GetMax(), c.max);
    EXPECT_EQ(info.GetDefault(), c.defaultValue);
    EXPECT_STREQ(info.GetName(), c.name);
}

// A 3D object as the widget library shapes it.
class CFake3DObject
{
public:
    bool IsVisible() const { return visible; }
    void SetVisible(bool value) { visible = value; }
    float GetOpacity() const { return opacity; }
    void SetOpacity(float value) { opacity = value; }
    int GetPositionsCount() const { return count; }
    void SetPositionsCount(int value) { count = value; }
    bool visible = true;
    float opacity = 1.0f;
    int count = 64;
};

} // namespace TessellarTest
