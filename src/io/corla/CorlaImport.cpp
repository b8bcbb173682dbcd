/*
 * Brings one download of online maps into an open project. RunDownloadOnlineMaps turns away a
 * project that cannot place a map, then builds a CorlaImport, lets the transfer feed it and
 * commits the result. During the transfer each object passes through Transfer into the import,
 * which also notes the first layer name and that something arrived. CommitImport relies on both,
 * so it must run after the transfer has ended. A run that leaves its undo step empty is taken
 * back, together with the modified flag.
 */
#include "io/corla/CorlaImport.h"

#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/DocHooks.h"
#include "io/IoManagerBase.h"
#include "io/IoModule.h"
#include "view/ViewOnlineMaps.h"

#include <crskernel/Projection.h>
#include <mfcwnd/CWnd.h>

#include <cmath>

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <vtexchange/TrObjects.h>

namespace plotix {
namespace {

const char16_t* const kNoSystemForMaps =
    u"A downloaded map is placed in the project's coordinate system; a new project takes the map's system.\n\n"
    u"This project has no coordinate system and already holds objects or a calibration, so a map could not be "
    u"placed in it. Give the project a system with Map > Coordinate Conversion (Destination System), or download "
    u"the map into a new project.";

}  // namespace

CorlaImport::CorlaImport(CPlotixDoc* doc, const shr::Box2d* extents)
    : IoTransfer(extents, std::make_shared<plotix_err::PlotixError>(), std::make_shared<IoHelpSink>()), m_import(doc)
{
}

CorlaImport::~CorlaImport() = default;

void CorlaImport::Transfer(vtio::TrBase& object)
{
    m_received = true;
    // The first non-empty layer name is kept; layer marks that come later are still imported but
    // no longer change which layer CommitImport looks for.
    if (m_layerName.IsEmpty())
        if (const auto* layer = dynamic_cast<const vtio::TrLayer*>(&object)) m_layerName = layer->name;
    m_import.ReceiveObject(object);
}

void CorlaImport::CommitImport()
{
    CPlotixDoc& doc = *m_import.GetDocument();
    if (m_layerName.IsEmpty()) {
        // a download that was cancelled sent nothing: nothing went wrong
        if (m_received)
            shr::g_Logger.Send(shr::LOG_ERROR,
                               u"Expected layer name to be imported!  Importing image without regard for layers.");
    } else if (const std::shared_ptr<CLayer> layer = FindLayerByName(doc.GetLayerList(), m_layerName)) {
        // The current layer has to be set before InsertImportedObjects below, because the
        // insertion goes by the layer that is current at that moment.
        SetCurrentLayer(doc, layer->GetID());
    }
    m_import.InsertImportedObjects(true);
    doc.ResetViewPageSizes();
}

void RunDownloadOnlineMaps(CPlotixDoc& doc, const std::optional<shr::Box2d>& extents, QWidget* owner,
                           const shr::GString& program)
{
    // Said before the downloader starts: a map downloaded into such a
    // project could only be thrown away.
    if (!CImport::TakesGeoreferencedImages(doc)) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, kNoSystemForMaps,
                                                       kIoModule, plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    // Read before the receiver exists: its import opens an undo step on the project, and the flag
    // put back at the end must be the one from before that.
    const BOOL wasModified = doc.IsModified();
    auto receiver = std::make_shared<CorlaImport>(&doc, extents ? &*extents : nullptr);
    const shr::GString log = shr::g_Logger.GetOutputFile();
    // Options become environment variables when the downloader is launched, so they have to be set
    // before RunTransfer.
    if (!log.IsEmpty()) receiver->SetOption(u"appLog", log);
    corla::RunTransfer(owner, receiver, program);
    receiver->CommitImport();
    // A download that was cancelled, or brought nothing, leaves the project
    // as it was: no empty "Import" step to undo, and not modified by it.
    CUndo* step = receiver->GetImport().GetUndo();
    CUndoList& undo = doc.GetUndoList();
    // DiscardLastUndo takes whatever step is the latest, so it is called only when the head of the
    // list is this import's own step and that step recorded nothing.
    if (step && step->IsEmpty() && !undo.IsEmpty() && undo.GetHead() == step) {
        doc.DiscardLastUndo();
        doc.SetModifiedFlag(wasModified);
    }
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
}

void InstallOnlineMapsCommand()
{
    // Static, because SetViewOnlineMaps is given a bare pointer to it and the command is used long
    // after this function has returned.
    static class : public IViewOnlineMaps {
        void DownloadOnlineMaps(CPlotixDoc& doc, const std::optional<shr::Box2d>& extents) override
        {
            CWnd* frame = AfxGetMainWnd();
            RunDownloadOnlineMaps(doc, extents, frame ? frame->GetWidget() : nullptr);
        }
    } command;
    SetViewOnlineMaps(&command);
}

}  // namespace plotix
