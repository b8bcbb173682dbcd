#include "io/corla/CorlaImport.h"

#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/DocHooks.h"
#include "io/IoManagerBase.h"
#include "view/ViewOnlineMaps.h"

#include <crskernel/Projection.h>
#include <mfcwnd/CWnd.h>

#include <cmath>

#include <commonlib/Logger.h>
#include <vtexchange/TrObjects.h>

namespace plotix {

CorlaImport::CorlaImport(CPlotixDoc* doc, const shr::Box2d* extents)
    : IoTransfer(extents, std::make_shared<plotix_err::PlotixError>(), std::make_shared<IoHelpSink>()), m_import(doc)
{
}

CorlaImport::~CorlaImport() = default;

void CorlaImport::Transfer(vtio::TrBase& object)
{
    if (m_layerName.IsEmpty())
        if (const auto* layer = dynamic_cast<const vtio::TrLayer*>(&object)) m_layerName = layer->name;
    m_import.ReceiveObject(object);
}

void CorlaImport::CommitImport()
{
    CPlotixDoc& doc = *m_import.GetDocument();
    if (m_layerName.IsEmpty()) {
        shr::g_Logger.Send(shr::LOG_ERROR, u"Expected layer name to be imported!  Importing image without regard for layers.");
    } else if (const std::shared_ptr<CLayer> layer = FindLayerByName(doc.GetLayerList(), m_layerName)) {
        SetCurrentLayer(doc, layer->GetID());
    }
    m_import.InsertImportedObjects(true);
    doc.ResetViewPageSizes();
}

std::optional<shr::Box2d> ProjectExtentsInDegrees(CPlotixDoc& doc)
{
    if (!doc.GetTabCalib().IsCalibrated()) return std::nullopt;
    const gcs::GCSDef& system = doc.GetTabCalib().GetProjCalib().GetGCSDef();
    shr::Vec2d corners[4] = {{doc.m_Xmin, doc.m_Ymin}, {doc.m_Xmax, doc.m_Ymin}, {doc.m_Xmin, doc.m_Ymax},
                             {doc.m_Xmax, doc.m_Ymax}};
    if (system.IsProjectedSystem()) {
        gcs::Projector projector;
        if (!projector.SetSystem(system.GetProjection())) return std::nullopt;
        projector.TransformInverse(corners, 4);
        if (projector.CheckUnplottableResult()) return std::nullopt;
    } else if (!system.IsGeographicSystem()) {
        return std::nullopt;
    }
    shr::Box2d box(HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    for (const shr::Vec2d& p : corners) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        box = shr::Box2d(std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y));
    }
    return box;
}

void RunDownloadOnlineMaps(CPlotixDoc& doc, QWidget* owner, const shr::GString& program)
{
    const std::optional<shr::Box2d> extents = ProjectExtentsInDegrees(doc);
    auto receiver = std::make_shared<CorlaImport>(&doc, extents ? &*extents : nullptr);
    const shr::GString log = shr::g_Logger.GetOutputFile();
    if (!log.IsEmpty()) receiver->SetOption(u"appLog", log);
    corla::RunTransfer(owner, receiver, program);
    receiver->CommitImport();
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
}

void InstallOnlineMapsCommand()
{
    static class : public IViewOnlineMaps {
        void DownloadOnlineMaps(CPlotixDoc& doc) override
        {
            CWnd* frame = AfxGetMainWnd();
            RunDownloadOnlineMaps(doc, frame ? frame->GetWidget() : nullptr);
        }
    } command;
    SetViewOnlineMaps(&command);
}

}  // namespace plotix
