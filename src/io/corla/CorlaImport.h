// The receiver that brings the downloader's images into the open project:
// every decoded transfer object goes to an import of its own (the one File
// Import uses), and after the downloader has ended CommitImport makes the
// layer it named current and inserts what arrived, a new numbered layer
// ("OSM-1", "OSM-2") for each image when the current layer holds objects.
// Building it opens the undo step "Import" that everything is recorded in.
#pragma once

#include "io/Import.h"
#include "io/corla/Public.h"

class CPlotixDoc;

namespace plotix {

class CorlaImport : public corla::IoTransfer {
public:
    // The extents (geographic WGS 84 degrees, or null) are not owned. Help
    // requests go to the help the application installed for imports.
    CorlaImport(CPlotixDoc* doc, const shr::Box2d* extents);
    ~CorlaImport() override;

    void Transfer(vtio::TrBase& object) override;
    // Once, after the transfer has returned (also after one that failed).
    void CommitImport();

    const shr::GString& GetLayerName() const { return m_layerName; }
    CImport& GetImport() { return m_import; }

private:
    shr::GString m_layerName;
    CImport m_import;
};

}  // namespace plotix
