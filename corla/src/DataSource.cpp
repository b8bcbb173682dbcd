/*
 * Converts the catalogue records to and from the variant maps that the page scripts use, and makes
 * the types known to Qt. Incoming layer maps are sorted by a small table into a layer's own
 * fields, and whatever the table does not name is kept as a parameter. The functions share no
 * state apart from a key generator for each thread.
 */
#include "DataSource.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <functional>

namespace corla {
namespace {

// One row of the table below: a map key and the member it fills. A further text field needs only
// another row, as LayerFromMap walks the whole table.
struct LayerField {
    const char16_t* key;
    QString Layer::*field;
};

// The map keys that fill a layer's own fields.
const LayerField LayerFieldTable[] = {
    {u"name", &Layer::name},
    {u"title", &Layer::title},
    {u"abstract", &Layer::description},
    {u"key", &Layer::key},
};

}  // namespace

// Queued signals look up their argument types by name in order to copy them, so this must run
// before such a signal is connected.
void RegisterRecordTypes()
{
    qRegisterMetaType<Layer>("corla::Layer");
    qRegisterMetaType<Category>("corla::Category");
    qRegisterMetaType<PendingRequest>("corla::PendingRequest");
    qRegisterMetaType<ErrorResponse>("corla::ErrorResponse");
    qRegisterMetaType<DataSource>("corla::DataSource");
    // The catalogue tree's signal names the type unqualified.
    qRegisterMetaType<DataSource>("DataSource");
}

QVariantMap ParamsToMap(const Params& params)
{
    QVariantMap map;
    for (auto it = params.cbegin(); it != params.cend(); ++it) map.insert(it.key(), it.value());
    return map;
}

// The favourites are not passed on; the page gets just the entries listed here.
QVariantMap DataSourceToMap(const DataSource& source)
{
    return QVariantMap{
        {QStringLiteral("key"), source.key},
        {QStringLiteral("title"), source.title},
        {QStringLiteral("type"), source.type},
        {QStringLiteral("url"), source.url},
        {QStringLiteral("userEditable"), source.userEditable},
        {QStringLiteral("licenseKey"), source.licenseKey},
        {QStringLiteral("params"), ParamsToMap(source.params)},
    };
}

// The description goes out under "description", whereas LayerFromMap reads it from "abstract", so
// the two are not inverses.
QVariantMap LayerToMap(const Layer& layer)
{
    return QVariantMap{
        {QStringLiteral("title"), layer.title},
        {QStringLiteral("name"), layer.name},
        {QStringLiteral("description"), layer.description},
        {QStringLiteral("params"), ParamsToMap(layer.params)},
        {QStringLiteral("favorite"), layer.favorite},
        {QStringLiteral("key"), layer.key},
    };
}

Layer LayerFromMap(const QVariantMap& map)
{
    Layer layer;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString key = it.key().trimmed().toLower();
        const QString value = it.value().toString().trimmed();
        bool stored = false;
        for (const LayerField& row : LayerFieldTable) {
            if (key == QStringView(row.key)) {
                layer.*row.field = value;
                stored = true;
                break;
            }
        }
        // The map is walked in key order and capitals sort first, so of "CRS" and "crs" the value
        // of "CRS" is kept.
        if (!stored && !layer.params.contains(key)) layer.params.insert(key, value);
    }
    return layer;
}

Layer LayerFromDataSource(const DataSource& source)
{
    Layer layer;
    // Without a "layerName" parameter the source's type serves as the layer's name.
    layer.name = source.params.value(QStringLiteral("layerName"), source.type);
    layer.title = source.title;
    return layer;
}

QString NewDataSourceKey()
{
    // One generator per thread is seeded once and needs no lock.
    static thread_local boost::uuids::random_generator generator;
    return QString::fromStdString(boost::uuids::to_string(generator()));
}

// Nested maps are written under their key, indented by three more spaces: a map "a" holding "b" =
// 1 gives the line "a:" and below it "   'b' = '1'".
QString DumpVariantMap(const QVariantMap& map, const QString& indent)
{
    QString text;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().canConvert<QVariantMap>()) {
            text += indent + it.key() + QStringLiteral(":\n");
            text += DumpVariantMap(it.value().toMap(), indent + QStringLiteral("   "));
        } else {
            text += QStringLiteral("%3'%1' = '%2'\n").arg(it.key(), it.value().toString(), indent);
        }
    }
    return text;
}

}  // namespace corla
