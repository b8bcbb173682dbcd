// Corla's hand-over in a process of its own, for the channel's tests: reads
// the command line as Corla does, writes a 64 x 48 image into the cache
// folder in two pieces and hands it to the parent process with the layer
// record that CORLA_EXPORT_CASE names:
//   full           a WMS layer "Streets" in EPSG:3857
//   no-source      no data source, no code in the projection
//   no-projection  no projection (the hand-over fails after "begin")
// A failure is printed; the exit code is 0 as Corla's.
#include "ExportToApp.h"
#include "Settings.h"

#include <commonlib/Exception.h>
#include <vtexchange/BitmapFile.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    corla::ReadCommandLine(argc, argv);
    const char* which = std::getenv("CORLA_EXPORT_CASE");
    const std::string kind = which ? which : "full";

    QVariantMap layer;
    if (kind == "full") {
        layer["svc"] = QVariantMap{{"type", "WMS"}, {"title", "Streets"}, {"url", "https://maps.example/wms"}};
        layer["projection"] = QVariantMap{{"projCode", "EPSG:3857"}};
    } else if (kind == "no-source") {
        layer["projection"] = QVariantMap();
    }
    const QVariantMap mapInfo{
        {"bounds", QVariantMap{{"left", 1113194.9079327357}, {"right", 1224514.3987260093}, {"top", 6446275.841017158},
                               {"bottom", 6274861.394006577}}}};

    shr::GString error;
    auto writer = std::make_unique<vtio::BitmapFileWriter>();
    const std::vector<std::uint8_t> pixels(64 * 24 * 4, 0x40);
    const shr::GString path = corla::NewCachedBitmapPath(error);
    if (path.IsEmpty() || !writer->Create(path, 64, 48, error) || !writer->Write(0, 24, 64, 24, pixels.data(), error) ||
        !writer->Write(0, 0, 64, 24, pixels.data(), error)) {
        std::printf("image: %s\n", error.ToUtf8().c_str());
        return 0;
    }
    try {
        corla::ExportToApp(corla::GetParentProcessId(), layer, writer, mapInfo);
        std::printf("handed over, holder %s\n", writer ? "full" : "empty");
    } catch (const shr::Exception& e) {
        std::printf("failed: %s %d\n", e.module.ToUtf8().c_str(), e.line);
    }
    std::fflush(stdout);
    return 0;
}
