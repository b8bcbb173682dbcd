/*
 * Checks the conversions between Qt maps or variants and the records for layers, data sources and
 * categories. Maps are turned into layers, records are written back to maps whose key sets are
 * pinned, and nested maps are dumped as text. The last tests cover the form of generated keys and
 * the typed reading of variants. Each test builds its own values.
 */
#include "DataSource.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(Records, LayerFromMapTrimsLowersAndFills)
{
    struct Case {
        const char* name;
        // QVariantMap is sorted by key, and uppercase letters sort before lowercase ones. That
        // order decides which entry wins when two keys become equal once lowered.
        QVariantMap map;
        corla::Layer expected;
    } cases[] = {
        {"fields",
         {{" Title ", "Roads"}, {"ABSTRACT", "All roads "}, {"Name", "roads"}},
         {"", "Roads", "roads", "All roads", false, {}}},
        {"other key", {{"Queryable", 1}}, {"", "", "", "", false, {{"queryable", "1"}}}},
        {"empty", {}, {}},
        // "NAME" sorts before "name": the later entry wins a field ...
        {"later field wins", {{"NAME", "first"}, {"name", "second"}}, {"", "", "second", "", false, {}}},
        // ... and the earlier one a parameter.
        {"first param wins", {{"Q", "first"}, {"q", "second"}}, {"", "", "", "", false, {{"q", "first"}}}},
        {"key and a list", {{"key", "k1"}, {"styles", QVariantList{1, 2}}}, {"k1", "", "", "", false, {{"styles", ""}}}},
    };
    // In "fields", " Title " fills the title and "ABSTRACT" the description, whose trailing space
    // goes. In the last case the list has no string form, so "styles" stays as a parameter with an
    // empty value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const corla::Layer layer = corla::LayerFromMap(c.map);
        EXPECT_EQ(layer.key, c.expected.key);
        EXPECT_EQ(layer.title, c.expected.title);
        EXPECT_EQ(layer.name, c.expected.name);
        EXPECT_EQ(layer.description, c.expected.description);
        EXPECT_FALSE(layer.favorite);
        EXPECT_EQ(layer.params, c.expected.params);
    }
}

TEST(Records, SourceThatIsALayer)
{
    corla::DataSource source;
    source.type = "WMS";
    source.title = "Coast";
    source.params = {{"isLayer", "true"}};
    corla::Layer layer = corla::LayerFromDataSource(source);
    // Without a "layerName" parameter the source's type stands in as the layer's name.
    EXPECT_EQ(layer.name, "WMS");
    EXPECT_EQ(layer.title, "Coast");
    source.params.insert("layerName", "coastline");
    EXPECT_EQ(corla::LayerFromDataSource(source).name, "coastline");
}

TEST(Records, MapsCarryExactlyTheirKeys)
{
    const QVariantMap empty = corla::DataSourceToMap(corla::DataSource());
    EXPECT_EQ(empty.keys(), (QStringList{"key", "licenseKey", "params", "title", "type", "url", "userEditable"}));
    corla::DataSource source;
    source.favorites = {"a"};
    source.params = {{"p", "v"}};
    const QVariantMap map = corla::DataSourceToMap(source);
    // Still seven entries although favorites is set: the favorites are not written to the map.
    EXPECT_EQ(map.size(), 7);
    EXPECT_EQ(map["userEditable"], QVariant(true));
    EXPECT_EQ(map["params"].toMap(), (QVariantMap{{"p", "v"}}));
    EXPECT_EQ(corla::LayerToMap(corla::Layer()).keys(),
              (QStringList{"description", "favorite", "key", "name", "params", "title"}));
}

TEST(Records, DumpVariantMapIndentsNestedMaps)
{
    const QVariantMap map{{"a", 1}, {"b", QVariantMap{{"c", "x"}}}};
    EXPECT_EQ(corla::DumpVariantMap(map, ""), "'a' = '1'\nb:\n   'c' = 'x'\n");
    // Percent markers in the data must come through as plain text. Filling a template one argument
    // after another would replace the "%1" that came from the key.
    EXPECT_EQ(corla::DumpVariantMap({{"%1", "%2"}}, ""), "'%1' = '%2'\n");
}

TEST(Records, NewKeysAreVersion4Uuids)
{
    // The fixed 4 is the UUID's version digit, and the 8, 9, a or b its variant.
    const QRegularExpression form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QString a = corla::NewDataSourceKey();
    const QString b = corla::NewDataSourceKey();
    EXPECT_NE(a, b);
    for (const QString& key : {a, b}) {
        EXPECT_EQ(key.size(), 36);
        EXPECT_TRUE(form.match(key).hasMatch()) << key.toStdString();
    }
}

TEST(Records, VariantsConvertToTheirRecordOrTheDefault)
{
    corla::RegisterRecordTypes();
    const QVariant category = QVariant::fromValue(corla::Category{"Maps"});
    EXPECT_EQ(QMetaType::typeName(category.userType()), QByteArray("corla::Category"));
    // The variant holds a category, not a data source, so a default record comes back instead of
    // an error.
    const corla::DataSource source = corla::FromVariant<corla::DataSource>(category);
    EXPECT_TRUE(source.userEditable);
    EXPECT_TRUE(source.title.isEmpty());
    EXPECT_EQ(corla::FromVariant<corla::Category>(category).title, "Maps");
}

}  // namespace
