/*
 * Writes two reports into a report window: one on the whole project and one on its calibration
 * alone. Each Show creates a window, has WriteReport fill it from top to bottom and then displays
 * it. Text, headings and tab stops go to the window in sequence, so the order of the calls is the
 * order of the page. WriteCalibrationTable is shared by both reports.
 */
#include "ProjectReport.h"

#include "calib/CalibrationObject.h"
#include "calib/UnitConversions.h"
#include "doc/PlotixDoc.h"
#include "doc/Product.h"
#include "doc/ReportWindow.h"
#include "doc/Units.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawObject.h"
#include "objects/Layer.h"

#include <plotix_err/ErrorReporter.h>

#include <memory>
#include <vector>

namespace {

// Tab stops for the three kinds of layout: label and value lines, the calibration table, and the
// object tables with one column for each data field.
const int kTabsA[] = {3450, 5750, 8050};
const int kTabsB[] = {1150, 2875, 4600, 6325, 8050, 9775};
const int kTabsC[] = {3450, 6900, 10350, 13800, 17250, 20700, 24150, 27600, 31050};

// The array's size is deduced from the argument, so the count passed on stays right when stops are
// added to or removed from a table.
template <std::size_t N>
void Tabs(CDocReportWindow& report, const int (&stops)[N])
{
    report.SetTabStops(stops, static_cast<int>(N));
}

// Only type 1 is logarithmic; any other value is reported as linear.
const char16_t* AxisName(int type) { return type == 1 ? u"Logarithmic" : u"Linear"; }

// Switches bold off again afterwards, so that the rows following a table header are plain.
void BoldText(CDocReportWindow& report, const CString& text)
{
    report.Bold(true);
    report.AppendText(text.GetString());
    report.Bold(false);
}

}  // namespace

// Keeps the pointer without taking ownership. The document must still exist when Show or
// WriteReport runs, since both work on it directly.
CPlotixReport::CPlotixReport(CPlotixDoc* doc) : m_pDoc(doc) { Passert(m_pDoc); }

void CPlotixReport::Show()
{
    std::unique_ptr<CDocReportWindow> report = MakeReportWindow();
    // Without a window there is nothing to write to, and the report is silently skipped.
    if (!report) return;
    WriteReport(*report);
    report->ShowWindow();
}

// Takes the window as a parameter, so the text can be written to any report window and not just
// the one that Show creates.
void CPlotixReport::WriteReport(CDocReportWindow& report)
{
    CPlotixDoc& doc = *m_pDoc;
    report.SetTextColor(0);
    Tabs(report, kTabsA);
    report.AddHeading(1, u"Plotix Project Report");
    report.AppendText(u"\n\n");
    report.Printf(u"Project File Name: \t%s\n", doc.GetPathName().GetString());
    report.Printf(u"Project Version: \t%d\n", doc.GetLoadedFileVersion());
    report.AppendText(u"Report Time\t");
    report.InsertTime(nullptr);
    report.AppendText(u"\n");
    report.AppendText(u"Report Date\t");
    report.InsertDate(nullptr);
    report.AppendText(u"\n");
    report.Printf(u"%s Version: \t%s\n", plotix_app::kProductName, plotix_app::kVersionText);
    report.SetTextColor(0);
    report.AppendText(u"\n\n\n");
    report.AddHeading(2, u"Projection Parameters");
    report.AppendText(u"\n");
    // Set again before the parameter block, so its lines start from the label and value layout
    // whatever the heading did.
    Tabs(report, kTabsA);
    CCalibrationObject& calib = doc.GetTabCalib();
    report.AppendText(calib.GetProjCalib().GetReportText().GetString());
    report.AppendText(u"\n\n");
    report.AppendText(u"\n\n");

    CDisplayList& list = doc.m_DispList;
    report.AddHeading(2, u"Object Summary");
    report.AppendText(u"\n");
    report.Printf(u"Total Objects: \t%i\n", list.GetCount());
    report.Printf(u"Total Points: \t%i\n", list.GetCountOfType(VTOBJ_MARKER));
    report.Printf(u"Total Polylines: \t%i\n", list.GetCountOfType(VTOBJ_POLYLINE));
    report.Printf(u"Total Polygons: \t%i\n", list.GetCountOfType(VTOBJ_POLYGON));
    report.Printf(u"Total Polygon Markers: \t%i\n", list.CountMarkersWithFlag());
    report.Printf(u"Total Images: \t%i\n", list.GetCountOfType(VTOBJ_BACKDROP));
    // Two object types hold text, so their counts are added: 3 of one and 2 of the other are
    // reported as 5.
    report.Printf(u"Total Annotation and Text Items: \t%i\n", list.GetCountOfType(VTOBJ_TEXT) + list.GetCountOfType(VTOBJ_MTTEXT));
    WriteLayerInfo(report);

    report.AppendText(u"\n\n");
    report.AddHeading(2, u"Project Settings");
    report.AppendText(u"\n");
    report.Printf(u"X min: \t%lf\n", doc.m_Xmin);
    report.Printf(u"X max: \t%lf\n", doc.m_Xmax);
    report.Printf(u"Y min: \t%lf\n", doc.m_Ymin);
    report.Printf(u"Y max: \t%lf\n", doc.m_Ymax);
    report.Printf(u"X Map Units: \t%lf\n", doc.m_XUnits);
    report.Printf(u"Y Map Units: \t%lf\n", doc.m_YUnits);
    report.Printf(u"XAxis Type: \t%s\n", AxisName(calib.m_XAxisType));
    report.Printf(u"YAxis Type: \t%s\n", AxisName(calib.m_YAxisType));
    report.Printf(u"Calibration Units: \t%s\n", GetLinearUnitName(calib.GetCalibUnits()).GetString());
    report.Printf(u"Distance Units: \t%s\n", GetLinearUnitName(doc.m_CalibUnits).GetString());
    // Area unit 0 is printed as "None" without asking for a unit name. The temporary strings live
    // until the Printf call ends, so their character pointers stay valid for it; a pointer taken
    // from them in an earlier statement would dangle.
    report.Printf(u"Area Units: \t%s\n",
                  doc.m_AreaUnits == 0 ? CString(u"None").GetString() : GetArealUnitName(doc.m_AreaUnits).GetString());

    // Switches to the closer stops before the calibration section, because its table has eight
    // columns. WriteObjectInfo then sets its own stops.
    Tabs(report, kTabsB);
    report.AppendText(u"\n\n");
    report.AddHeading(2, u"Calibration Information");
    report.AppendText(u"\n");
    report.Printf(u"Vertex Tolerance: \t%lf\n", doc.GetVertexTolerance());
    report.Printf(u"Snap Node Tolerance: \t%lf\n", doc.GetSnapTolerance());
    WriteCalibrationTable(report, calib);
    WriteObjectInfo(report);
}

// Prints one row for each layer, in the order of the document's layer list. The tab stops are
// those set by the caller.
void CPlotixReport::WriteLayerInfo(CDocReportWindow& report)
{
    report.AppendText(u"\n\n");
    report.AddHeading(2, u"Layer Info");
    report.AppendText(u"\n");
    const CLayerList& layers = m_pDoc->GetLayerList();
    report.Printf(u"Total Layers: \t%i\n", static_cast<int>(layers.size()));
    report.AppendText(u"\n\n");
    report.Printf(u"Layer Name\tVisible\tEditable");
    report.AppendText(u"\n");
    for (const auto& layer : layers)
        report.Printf(u"%s\t%s\t%s\n", layer->GetName().GetString(), layer->m_Visible ? u"True" : u"False",
                      layer->m_Locked ? u"False" : u"True");
}

// Writes one section for each kind of object that is present. Each section makes its own pass over
// the same list of objects, so rows keep the display list's order within their section.
void CPlotixReport::WriteObjectInfo(CDocReportWindow& report)
{
    CPlotixDoc& doc = *m_pDoc;
    CDisplayList& list = doc.m_DispList;
    Tabs(report, kTabsC);
    report.AppendText(u"\n\n");
    report.AddHeading(2, u"Object Information");
    report.AppendText(u"\n");

    std::vector<CDrawObject*> objects;
    // Collects the pointers once for the passes below. The objects still belong to the display
    // list, which must not change while the report is written.
    for (POSITION pos = list.GetHeadPosition(); pos;) objects.push_back(list.GetNext(pos));
    const int fields = doc.m_DataListMgr.GetFieldCount();
    // The assertion requires that each object reported here lies on a layer the document knows.
    const auto layerName = [&doc](const CDrawObject& obj) {
        std::shared_ptr<CLayer> layer = doc.GetLayerById(obj.GetLayer());
        Passert(layer);
        return layer->GetName();
    };
    // Ends every value with a tab, so the layer name can be appended directly as the next column.
    // Two fields holding 7 and Oak give "7", tab, "Oak", tab.
    const auto values = [&](const CDrawObject& obj) {
        CString text;
        for (int f = 0; f < fields; ++f) text += obj.GetAttribute(f) + u"\t";
        return text;
    };
    // Built in the same field order and with the same closing tabs as the value rows, which keeps
    // titles and values in line.
    CString header;
    for (int f = 0; f < fields; ++f) header += doc.m_DataListMgr.GetFieldName(f) + u"\t";

    // The heading also appears when the bitmap list has entries but no image object exists; the
    // loop then adds no rows under it.
    if (list.GetCountOfType(VTOBJ_BACKDROP) > 0 || doc.m_BitmapList.GetCount() > 0) {
        report.AddHeading(3, u"Georeferenced Bitmaps Info");
        report.AppendText(u"\n");
        const int primary = doc.GetPrimaryIdField();
        int number = 0;
        for (CDrawObject* obj : objects) {
            auto* image = dynamic_cast<CBitmapBackdrop*>(obj);
            if (!image) continue;
            // The number is raised only for images, so they count 1, 2, 3 even when other objects
            // lie between them in the list.
            report.Printf(u"Image %i\n", ++number);
            const CSize size = image->GetPixelSize();
            report.Printf(u"Image Size(Pixels):  x:%i  y:%i\n", size.cx, size.cy);
            // The name comes from the primary id field. Without such a field, or with an empty
            // value in it, both name lines are left out.
            const CString name = primary >= 0 ? obj->GetAttribute(primary) : CString();
            if (!name.IsEmpty()) {
                report.Printf(u"File Name: \t%s\n", name.GetString());
                report.Printf(u"File Description: \t%s\n", name.GetString());
            }
            // The extents may be missing or bogus, so the pointer is tested before it is used and
            // the line is dropped in either case.
            const DRect* world = image->GetWorldExtentsPtr();
            if (world && !world->IsBogus())
                report.Printf(u"World Extents:  top:%lf  left:%lf  bottom:%lf  right:%lf\n", world->top, world->left,
                              world->bottom, world->right);
        }
    }
    if (list.GetCountOfType(VTOBJ_MARKER) > 0) {
        report.AddHeading(3, u"Point Objects Info");
        report.AppendText(u"\n");
        BoldText(report, header + u"Layer\n");
        report.AppendText(u"\n");
        // Attribute and layer texts go through AppendText and not Printf as a format, so a percent
        // sign in the data is printed as it is.
        for (CDrawObject* obj : objects)
            if (obj->Type() == VTOBJ_MARKER) report.AppendText((values(*obj) + layerName(*obj) + u"\n").GetString());
        report.AppendText(u"\n");
    }
    if (list.GetCountOfType(VTOBJ_POLYLINE) > 0) {
        report.AddHeading(3, u"Polyline Objects Info");
        report.AppendText(u"\n");
        BoldText(report, header + u"Layer\tPoint Count\tPerimeter Length\n");
        report.AppendText(u"\n");
        for (CDrawObject* obj : objects) {
            if (obj->Type() != VTOBJ_POLYLINE) continue;
            // The text columns are written first and end in a tab; the Printf call then completes
            // the same row with the numbers and the line break.
            report.AppendText((values(*obj) + layerName(*obj) + u"\t").GetString());
            report.Printf(u"%i\t%lf\n", obj->GetPointCount(), obj->GetLength());
        }
        report.AppendText(u"\n");
    }
    if (list.GetCountOfType(VTOBJ_POLYGON) > 0) {
        report.AddHeading(3, u"Polygon Objects Info");
        report.AppendText(u"\n");
        BoldText(report, header + u"Layer\tPoint Count\tPerimeter Length\tArea\tPolygon Direction\n");
        report.AppendText(u"\n");
        for (CDrawObject* obj : objects) {
            if (obj->Type() != VTOBJ_POLYGON) continue;
            report.AppendText((values(*obj) + layerName(*obj) + u"\t").GetString());
            const int direction = obj->GetDirection();
            // Direction 1 prints "Reverse", 0 "Forward" and -1 "NC"; any other value leaves the
            // column empty.
            report.Printf(u"%i\t%lf\t%lf\t%s\n", obj->GetPointCount(), obj->GetLength(), obj->GetArea(),
                          direction == 1 ? u"Reverse" : direction == 0 ? u"Forward" : direction == -1 ? u"NC" : u"");
        }
    }
}

// As with the project report, the pointer is only borrowed and must stay valid until the report
// has been written.
CPlotixCalibrationReport::CPlotixCalibrationReport(const CCalibrationObject* calib) : m_pCalib(calib)
{
    Passert(m_pCalib);
}

void CPlotixCalibrationReport::Show()
{
    std::unique_ptr<CDocReportWindow> report = MakeReportWindow();
    if (!report) return;
    WriteReport(*report);
    report->ShowWindow();
}

// Needs nothing but the calibration object, so it can report on one that is not the document's
// own.
void CPlotixCalibrationReport::WriteReport(CDocReportWindow& report)
{
    const CCalibrationObject& calib = *m_pCalib;
    report.SetTextColor(0);
    Tabs(report, kTabsA);
    report.AddHeading(1, u"Plotix Calibration Report");
    report.AppendText(u"\n\n");
    report.AppendText(u"\n\n\n");
    report.SetTextColor(0);
    report.AddHeading(2, u"Projection Parameters");
    report.AppendText(u"\n");
    Tabs(report, kTabsA);
    report.AppendText(calib.GetProjCalib().GetReportText().GetString());
    report.AppendText(u"\n\n");
    report.Printf(u"XAxis Type: \t%s\n", AxisName(calib.m_XAxisType));
    report.Printf(u"YAxis Type: \t%s\n", AxisName(calib.m_YAxisType));
    report.Printf(u"Calibration Units: \t%s\n", GetLinearUnitName(calib.GetCalibUnits()).GetString());
    // The table's closer stops are set here because WriteCalibrationTable relies on its caller for
    // them.
    Tabs(report, kTabsB);
    report.AppendText(u"\n\n");
    report.AddHeading(2, u"Calibration Information");
    report.AppendText(u"\n");
    WriteCalibrationTable(report, calib);
}

// Writes nothing when the object is not calibrated or has fewer than three points, so a section
// heading written by the caller can stand alone.
void WriteCalibrationTable(CDocReportWindow& report, const CCalibrationObject& calib)
{
    const int n = calib.GetNumPoints();
    if (!calib.IsCalibrated() || n < 3) return;
    double rms = 0;
    // ComputeError gets room for exactly n values. The table below pairs errors[i] with
    // GetPoint(i), so both must use the same point order.
    std::vector<double> errors(static_cast<std::size_t>(n), 0.0);
    calib.ComputeError(&rms, errors.data(), n);
    report.Printf(u"Calibration RMS: \t%lf\n", rms);
    report.AppendText(u"\n");
    report.Printf(u"Calibration/Warp Method: \t%s\n", calib.GetWarpMethodName().GetString());
    report.AppendText(u"\n");
    BoldText(report, u"Point ID\tSource X\tSource Y\tMap X\tMap Y\tCalc Map X\tCalc Map Y\tError\n");
    for (int i = 0; i < n; ++i) {
        const CCalibPoint p = calib.GetPoint(i);
        // Coordinates and errors are rounded to four decimals, so 12.34567 is shown as 12.3457,
        // while the RMS above uses the default six.
        report.Printf(u"%s\t%.4lf\t%.4lf\t%.4lf\t%.4lf\t%.4lf\t%.4lf\t\t%.4lf\n", p.m_Id.GetString(), p.m_SrcX, p.m_SrcY,
                      p.m_WorldX, p.m_WorldY, p.m_CalcX, p.m_CalcY, errors[static_cast<std::size_t>(i)]);
    }
}
