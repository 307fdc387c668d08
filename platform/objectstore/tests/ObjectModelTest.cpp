#include "TestModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ObjectModel, ReadsEntitiesAttributesAndRelationshipsInOrder)
{
    const ObjectModel model = shelfModel();
    EXPECT_EQ(model.name(), QStringLiteral("Shelf"));
    EXPECT_EQ(model.entityNames(), (QStringList {QStringLiteral("Box"), QStringLiteral("Item")}));
    const EntityDescription* item = model.entity(QStringLiteral("Item"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->attributeIndex(QStringLiteral("weight")), 2);
    EXPECT_EQ(item->attributes[2].type, AttributeType::Double);
    const RelationshipDescription& items = model.entity(QStringLiteral("Box"))->relationships[0];
    EXPECT_TRUE(items.toMany);
    EXPECT_TRUE(items.ordered);
    EXPECT_EQ(items.deleteRule, DeleteRule::Cascade);
    EXPECT_EQ(item->relationships[0].deleteRule, DeleteRule::Nullify);
    EXPECT_EQ(model.entity(QStringLiteral("Shelf")), nullptr);
}

TEST(ObjectModel, RejectsBrokenModels)
{
    const QList<QByteArray> broken {
        "",
        "[1, 2]",
        R"({"name":"M","entities":[{"name":"A","attributes":[{"name":"x","type":"colour"}]}]})",
        R"({"name":"M","entities":[{"name":"A"},{"name":"A"}]})",
        R"({"name":"M","entities":[{"name":"A","attributes":[{"name":"x","type":"string"},{"name":"x","type":"integer"}]}]})",
        R"({"name":"M","entities":[{"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]}]})",
        R"({"name":"M","entities":[{"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]},
            {"name":"B","relationships":[{"name":"a","destination":"A","inverse":"other"}]}]})",
        R"({"name":"M","entities":[{"name":"A","relationships":[{"name":"b","destination":"A","inverse":"b","deleteRule":"deny"}]}]})",
    };
    for (const QByteArray& json : broken) {
        Error error;
        EXPECT_FALSE(ObjectModel::fromJson(json, &error)) << json.constData();
        EXPECT_EQ(error.code, ObjectModelInvalidError) << json.constData();
    }
}

TEST(ObjectModel, CoercesValuesToTheAttributeType)
{
    EXPECT_EQ(ObjectModel::coerce(QVariant(7), AttributeType::Integer), QVariant(qlonglong(7)));
    EXPECT_EQ(ObjectModel::coerce(QVariant(2.9), AttributeType::Integer), QVariant(qlonglong(2)));
    EXPECT_FALSE(ObjectModel::coerce(QVariant(QStringLiteral("x")), AttributeType::Integer).isValid());
    EXPECT_FALSE(ObjectModel::coerce(QVariant(), AttributeType::String).isValid());
    EXPECT_EQ(ObjectModel::coerce(QVariant(QStringLiteral("")), AttributeType::String), QVariant(QString()));
    EXPECT_EQ(ObjectModel::coerce(QVariant(1), AttributeType::Boolean), QVariant(true));
}

TEST(ObjectModel, RealsThatNoIntegerHoldsGiveNoIntegerValue)
{
    for (const double number : {1e30, -1e30, 9223372036854775808.0, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(ObjectModel::coerce(QVariant(number), AttributeType::Integer).isValid()) << number;
    EXPECT_EQ(ObjectModel::coerce(QVariant(-9223372036854775808.0), AttributeType::Integer),
              QVariant(qlonglong(std::numeric_limits<qlonglong>::min())));
}
