// The catalogue records: a map server (DataSource) in a Category, the layers
// it offers, and the two placeholder rows of a source whose layers are being
// fetched (PendingRequest) or could not be fetched (ErrorResponse). They are
// plain values; the catalogue tree keeps one in each node's QVariant.
//
// Also here: the map forms in which sources and layers go to the page
// scripts, the reading of a layer from a script's layer map, and the key of
// a new source.
#pragma once

#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace corla {

using Params = QMap<QString, QString>;

struct DataSource {
    QString key;
    QString title;
    QString type;
    QString url;
    bool userEditable = true;
    QSet<QString> favorites;  // layer names; when not empty, only these layers are listed
    QString licenseKey;
    Params params;
};

struct Layer {
    QString key;
    QString title;
    QString name;
    QString description;
    bool favorite = false;
    Params params;
};

struct Category {
    QString title;
};

struct PendingRequest {
    QString text;
};

struct ErrorResponse {
    QString title;
    QString message;
    int httpStatus = 0;  // 0: the answer could not be read
};

// Registers the record types with Qt's meta-type system (idempotent).
void RegisterRecordTypes();

QVariantMap ParamsToMap(const Params& params);
QVariantMap DataSourceToMap(const DataSource& source);
QVariantMap LayerToMap(const Layer& layer);

// A layer from one layer map of a page script: keys are trimmed and
// lowercased; "name", "title", "abstract" and "key" fill their fields (a
// later entry wins), every other key goes to params (the first entry wins).
Layer LayerFromMap(const QVariantMap& map);

// The one layer of a source that is itself a layer ("isLayer" = "true").
Layer LayerFromDataSource(const DataSource& source);

// A random version-4 UUID in its 36-character lowercase form.
QString NewDataSourceKey();

// The map as indented "'key' = 'value'" lines in key order, for the log.
QString DumpVariantMap(const QVariantMap& map, const QString& indent);

// The record held by a variant, or a default record when it holds another type.
template <typename T>
T FromVariant(const QVariant& value)
{
    if (value.canConvert<T>()) return value.value<T>();
    return T();
}

template <typename T>
bool Holds(const QVariant& value)
{
    return value.userType() == qMetaTypeId<T>();
}

}  // namespace corla

Q_DECLARE_METATYPE(corla::DataSource)
Q_DECLARE_METATYPE(corla::Layer)
Q_DECLARE_METATYPE(corla::Category)
Q_DECLARE_METATYPE(corla::PendingRequest)
Q_DECLARE_METATYPE(corla::ErrorResponse)
