/*
 * Lifts the size limits of GDAL's text readers for the current thread while an object lives, and
 * counts what a GPX file holds by streaming its XML without GDAL. The count follows element depth
 * through one pass, with a callback that sees each token and a source that feeds bytes from the
 * file. A failed count gives its reason in words.
 */
#include "ReadBack.h"

#include <vtexchange/ReaderLimits.h>

#include "XmlStream.h"

#include <cpl_conv.h>

#include <cstdio>
#include <memory>
#include <new>
#include <set>

namespace vtio {

namespace {

// The settings of the limits and their values without a limit.
constexpr std::pair<const char*, const char*> kUnlimited[] = {
    {"OGR_EXPAT_UNLIMITED_MEM_ALLOC", "YES"},  // a token of XML past 10 MB
    {"OGR_GEOJSON_MAX_OBJ_SIZE", "0"},         // a GeoJSON object past 200 MB
    {"OGR_CSV_MAX_LINE_SIZE", "0"},            // a line of CSV past 10 MB
    {"OGR_CSV_MAX_FIELD_COUNT", "1048576"},    // a CSV of more than 2000 columns
    {"MITAB_MAX_LINE_LENGTH", "-1"},           // a long line of MapInfo text
};

}  // namespace

UnlimitedReaders::UnlimitedReaders()
{
    for (const auto& [key, value] : kUnlimited) {
        // Null means the thread had no setting of its own, which is kept apart from an empty one;
        // the text is copied before the next call replaces it.
        const char* before = CPLGetThreadLocalConfigOption(key, nullptr);
        m_before.emplace_back(before != nullptr, before ? before : "");
        CPLSetThreadLocalConfigOption(key, value);
    }
}

UnlimitedReaders::~UnlimitedReaders()
{
    // Entries pair with the table by index. A null value removes the thread's setting, so that a
    // global one or the default applies again.
    for (std::size_t i = 0; i < m_before.size(); ++i)
        CPLSetThreadLocalConfigOption(kUnlimited[i].first, m_before[i].first ? m_before[i].second.c_str() : nullptr);
}

namespace detail {

// The sum is set on failure too, and then covers only the elements met before the stop.
bool CountGpxFeatures(const std::string& path, std::size_t& features, std::string& why)
{
    GpxContents contents;
    const bool whole = CountGpxContents(path, contents, why);
    features = contents.waypoints + contents.lines + contents.points;
    return whole;
}

bool CountGpxContents(const std::string& path, GpxContents& contents, std::string& why)
{
    contents = GpxContents();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        why = "it cannot be opened";
        return false;
    }
    int depth = 0;       // of elements, the root 1
    int path0 = 0;       // depth of the route or track being read, 0 outside
    int extensions = 0;  // depth of the extensions being read, 0 outside
    std::set<QString> fields;
    const auto take = [&](const QXmlStreamReader& xml) {
        if (xml.isEndElement()) {
            // A track at depth 2 sets path0 to 2: the end of a point inside leaves depth at 2 or
            // more, the track's own end leaves 1 and clears it.
            if (--depth < path0) path0 = 0;
            if (depth < extensions) extensions = 0;
            return true;
        }
        if (!xml.isStartElement()) return true;
        ++depth;
        // Takes distinct names of direct children only, and before the namespace test, since
        // extension elements usually belong to other namespaces.
        if (extensions && depth == extensions + 1) fields.insert(xml.qualifiedName().toString());
        if (!xml.namespaceUri().startsWith(QLatin1String("http://www.topografix.com/GPX/"))) return true;
        const auto name = xml.name();
        if (depth == 2 && name == QLatin1String("wpt")) {
            ++contents.waypoints;
        } else if (depth == 2 && (name == QLatin1String("rte") || name == QLatin1String("trk"))) {
            ++contents.lines;
            path0 = depth;
        } else if (path0 && (name == QLatin1String("rtept") || name == QLatin1String("trkpt"))) {
            ++contents.points;
        } else if (name == QLatin1String("extensions") && !extensions) {
            extensions = depth;
        }
        return true;
    };
    const auto source = [&file](char* buffer, std::size_t size) -> long {
        const std::size_t n = std::fread(buffer, 1, size, file.get());
        // Bytes got before an error are still handed over; -1 follows once a read yields none.
        return n > 0 ? static_cast<long>(n) : std::ferror(file.get()) ? -1 : 0;
    };
    QXmlStreamReader xml;
    bool readFailed = false;
    try {
        const bool whole = StreamXml(xml, source, take, readFailed);
        contents.fields = fields.size();
        if (whole) return true;
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
        return false;
    }
    // The read failure is tested first, as the parser's own error would only reflect the missing
    // input.
    why = readFailed ? "it cannot be read"
          : xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
              ? std::string("it is cut short")
              : "it is damaged: " + xml.errorString().toStdString();
    return false;
}

}  // namespace detail

}  // namespace vtio
