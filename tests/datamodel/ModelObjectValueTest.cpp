/*
 * Writes the values of model objects to a data stream under a key, reads them back and checks the
 * result for a parameter, a string, a curve, a surface and a custom property. The fixture owns one
 * object of each kind and lists each with its key, a dynamic wrapper and a function that reads the
 * current value as a double, so that one loop can treat the kinds alike. The tests cover the round
 * trip, absent entries on full and incremental streams, an entry whose object cannot be created,
 * and objects that are refused.
 */
#include "datamodel/ModelObjectValue.h"

#include "core/ObjectsFactory.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/CaptureSurface.h"
#include "math/Constant.h"
#include "serialization/MemDataObject.h"

#include "ModelObjects.h"
#include "NumberProperty.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

VELTO_REGISTER_FACTORY(Velto::Tests::CNumberProperty, Velto::DataModel::Objects::IDynamicPropertyValue)

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Serialization::CMemDataObject;

namespace
{

// A memory data object that says it holds only the values that changed.
class CIncrementalDataObject : public CMemDataObject
{
public:
    bool IsIncremental() const override { return true; }
};

// One model object of each kind, with a description default of 0.25 (or its text or function)
// and a current value of 0.75.
class ModelObjectValueTest : public testing::Test
{
protected:
    ModelObjectValueTest()
    {
        param.GetParamInfo().SetMax(1.0);
        param.GetParamInfo().SetDefault(0.25);
        text.GetStringInfo().SetDefaultValue("0.25");
        curve.GetCurveInfo().SetDefaultFunction(Math::CConstantFunction(0.25));
        surface.GetSurfaceInfo().SetDefaultFunction(Math::CConstantBinaryFunction(0.25));
        property.GetCustomPropertyInfo().SetDefaultValue(Tests::CNumberProperty(0.25));
        SetAll(0.75);
        // The readers capture the fixture and fetch the value when they are called, so they see
        // what a later read from a stream has put into the object.
        Add("param", Tests::Wrap(param), [this] { return param.GetValue(); });
        Add("text", Tests::Wrap(text), [this] { return std::stod(text.GetValue()); });
        Add("curve", Tests::Wrap(curve), [this] { return curve.GetValue().GetValue(0.0); });
        Add("surface", Tests::Wrap(surface), [this] { return surface.GetValue().GetValue(0.0, 0.0); });
        Add("property", Tests::Wrap(property),
            [this]
            {
                // GetInterface returns an untyped pointer, so the cast is valid only while the
                // property holds a CNumberProperty and is asked for that class's own type id.
                return static_cast<const Tests::CNumberProperty*>(
                           property.GetValue().GetInterface(Tests::CNumberProperty::kTypeId))
                    ->value;
            });
    }

    void SetAll(double value)
    {
        param.SetValue(value);
        // Only two texts are known: 0.75 gives "0.75" and any other number gives "0.5".
        // SetAll(0.25) would therefore leave the text at 0.5 while the other kinds get 0.25.
        text.SetValue(value == 0.75 ? "0.75" : "0.5");
        curve.SetValue(Math::CConstantFunction(value));
        surface.SetValue(Math::CConstantBinaryFunction(value));
        property.SetValue(Tests::CNumberProperty(value));
    }

    void Add(const char* key, std::unique_ptr<Runtime::CDynamicObject> object, std::function<double()> read)
    {
        kinds.push_back(Kind{key, std::move(object), std::move(read)});
    }

    struct Kind
    {
        const char* key;
        std::unique_ptr<Runtime::CDynamicObject> object;
        std::function<double()> read;
    };

    // The wrappers in kinds borrow these objects. Members are destroyed in reverse order, so kinds
    // has to stay declared after them.
    CCaptureParam param;
    CCaptureString text;
    CCaptureCurve curve;
    CCaptureSurface surface;
    CCaptureCustomProperty property;
    std::vector<Kind> kinds;
};

TEST_F(ModelObjectValueTest, EveryKindIsWrittenAndReadBack)
{
    CMemDataObject stream;
    for (const Kind& kind : kinds)
        EXPECT_TRUE(SerializeModelObjectValue(stream, kind.key, kind.object.get())) << kind.key;
    double number = 0.0;
    EXPECT_TRUE(stream.ReadDouble("param", number)) << "a parameter is a plain double";
    EXPECT_EQ(number, 0.75);

    // Moves the objects away from the written 0.75, so that the checks below cannot pass on a
    // value that was never read.
    SetAll(0.5);
    for (const Kind& kind : kinds)
    {
        EXPECT_TRUE(DeserializeModelObjectValue(stream, kind.key, kind.object.get())) << kind.key;
        EXPECT_EQ(kind.read(), 0.75) << kind.key;
    }
}

TEST_F(ModelObjectValueTest, MissingEntriesResetToTheDefaultUnlessIncremental)
{
    // This half has to come first: it expects the 0.75 set by the constructor, which the full
    // stream below replaces with 0.25.
    CIncrementalDataObject changesOnly;
    for (const Kind& kind : kinds)
    {
        EXPECT_TRUE(DeserializeModelObjectValue(changesOnly, kind.key, kind.object.get()));
        EXPECT_EQ(kind.read(), 0.75) << kind.key << " stays as it is";
    }
    CMemDataObject empty;
    for (const Kind& kind : kinds)
    {
        EXPECT_TRUE(DeserializeModelObjectValue(empty, kind.key, kind.object.get()));
        EXPECT_EQ(kind.read(), 0.25) << kind.key << " goes back to its default";
    }
}

TEST_F(ModelObjectValueTest, AnEntryWhoseClassCannotBeMadeResetsTheObject)
{
    class CUnknownClass : public Serialization::ISerialize
    {
    public:
        bool SerializeTo(Serialization::IWriteDataStream& stream) const override
        {
            return stream.WriteBool("isNull", false) &&
                   stream.WriteString("type", "{00000000-0000-0000-0000-000000000000}");
        }
    };
    CMemDataObject stream;
    stream.WriteObject("curve", CUnknownClass());
    // Index 2 is the curve because the constructor adds it third; another order of the Add calls
    // would test a different kind. The call still returns true, and the change from 0.75 to 0.25
    // shows the reset.
    EXPECT_TRUE(DeserializeModelObjectValue(stream, "curve", kinds[2].object.get()));
    EXPECT_EQ(curve.GetValue().GetValue(0.0), 0.25);
}

TEST(ModelObjectValueKindsTest, ObjectsOfNoKnownKindAreRefused)
{
    Runtime::CDynamicObject nothing;
    CMemDataObject stream;
    EXPECT_FALSE(SerializeModelObjectValue(stream, "x", &nothing));
    // A refused object must also leave no entry behind in the stream.
    EXPECT_FALSE(stream.HasValue("x"));
    EXPECT_FALSE(DeserializeModelObjectValue(stream, "x", &nothing));
    EXPECT_FALSE(SerializeModelObjectValue(stream, "x", nullptr));
    EXPECT_FALSE(DeserializeModelObjectValue(stream, "x", nullptr));
}

} // namespace
