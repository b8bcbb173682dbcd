// The receiver that brings the downloader's images into the open project:
// every decoded transfer object goes to an import of its own (the one File
// Import uses), and after the downloader has ended CommitImport makes the
// layer it named current and inserts what arrived, a new numbered layer
// ("OSM-1", "OSM-2") for each image when the current layer holds objects.
// Building it opens the undo step "Import" that everything is recorded in.
#pragma once

#include <corlaipc/Public.h>
#include "io/Import.h"
#include "io/corla/Private.h"

#include <optional>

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
    bool m_received = false;  // the downloader sent something
    CImport m_import;
};

// Download Online Maps: the downloader over the extents (WGS 84 degrees,
// the view's download extents of the project), owned by the window (the
// main frame), with the log file as "appLog", then the commit and a fresh
// layer pane.
void RunDownloadOnlineMaps(CPlotixDoc& doc, const std::optional<shr::Box2d>& extents, QWidget* owner,
                           const shr::GString& program = corla::FindCorlaProgram());
// Makes the view's command run RunDownloadOnlineMaps.
void InstallOnlineMapsCommand();

}  // namespace plotix
