/*
 * Builds the deferred jobs of a document and runs them from its queue. Each Queue function hands
 * the document an item made of a name for the log, an action and a WORKITEM_ constant; RunAll
 * later takes items from the top until none is left. ParseTestSwitches turns a command-line switch
 * into a limit dump followed by a request to close the program. Actions that hold a document
 * pointer need that document to live until they have run.
 */
#include "WorkItems.h"

#include "PlotixDoc.h"
#include "ProjectLimits.h"

#include <DrawObject.h>

#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>
#include <plotix_util/Environment.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <fstream>

void WorkItemQueue::RunAll()
{
    while (!m_Items.empty()) {
        // The item is copied and removed before its action runs, since pop ends the reference that
        // top gives. An action may therefore queue more items, which the same loop then picks up,
        // and one that throws is not run again.
        WorkItem item = m_Items.top();
        m_Items.pop();
        shr::g_Logger.Send(shr::LOG_INFO, CString(u"Executing work item ") + item.name);
        if (item.action) item.action();
    }
}

void QueueLabelRecalc(CPlotixDoc& doc)
{
    doc.AddWorkItem({u"Label Recalc",
                     [] {
                         // The document is looked up when the item runs, so the labels updated are
                         // those of the document current then, not necessarily the one that queued
                         // the item.
                         CPlotixDoc* current = CPlotixDoc::GetCurrent();
                         if (!current) return;
                         current->m_DispList.ForEach([](CDrawObject* obj) {
                             obj->RecalcBounds();
                             obj->UpdateLabels();
                             // The bounds are taken again because updating the labels can change
                             // them.
                             obj->RecalcBounds();
                             obj->RecalcMeasures();
                         });
                     },
                     WORKITEM_LABEL_RECALC});
}

void QueueMTextMatrixFix(CPlotixDoc& doc)
{
    CPlotixDoc* pDoc = &doc;
    doc.AddWorkItem({u"DrawMText Fix Matrix",
                     [pDoc] {
                         pDoc->m_DispList.ForEach([pDoc](CDrawObject* obj) {
                             // The point count is checked because the first logical and real
                             // points are used below.
                             if (obj->Type() != VTOBJ_MTTEXT || obj->GetPointCount() < 1) return;
                             DMat2 m = obj->GetMatrix();
                             DPoint2 t, scale;
                             double angle = 0, shear = 0;
                             if (!m.Decompose(&t, &scale, &angle, &shear)) return;
                             // The matrix's shift moves into the anchor point: a point at (2, 3)
                             // with a shift of (0.5, -1) ends at (2.5, 2).
                             DPoint2& logical = obj->GetLogicalPoints()[0];
                             DPoint2& world = obj->GetRealPoints()[0];
                             logical.x += t.x;
                             logical.y += t.y;
                             // The world point is derived anew from the moved logical point, first
                             // by LogicalToWorld and then by axes and projection, both in place.
                             world = logical;
                             pDoc->LogicalToWorld(&world, 1);
                             pDoc->GetTabCalib().ApplyAxesAndProjection(&world, 1, true);
                             // The shift now lies in the point, so leaving it in the matrix would
                             // apply it twice.
                             m.dx = 0;
                             m.dy = 0;
                             obj->SetMatrix(m, 0);
                         });
                     },
                     WORKITEM_MTEXT_MATRIX_FIX});
}

std::string FormatProjectLimitDump(const CPlotixDoc& doc)
{
    const ProjectLimits l = GetProjectLimits(doc);
    const std::pair<const char*, double> lines[] = {
        {"m_Xmin ", l.m_Xmin},   {"m_Xmax ", l.m_Xmax},   {"m_Ymin ", l.m_Ymin},           {"m_Ymax ", l.m_Ymax},
        {"m_XUnits ", l.m_XUnits}, {"m_YUnits ", l.m_YUnits}, {"widthInches_ ", l.widthInches_}, {"heightInches_ ", l.heightInches_}};
    std::string text;
    for (const auto& [name, value] : lines) {
        char number[64];
        // A value of 12.5 is written as "1.2500e+01"; the names carry the space that separates
        // them from the number.
        std::snprintf(number, sizeof number, "%1.4e", value);
        text += name;
        text += number;
        text += '\n';
    }
    return text;
}

void QueueProjectLimitDump(CPlotixDoc& doc, const CString& path)
{
    CPlotixDoc* pDoc = &doc;
    doc.AddWorkItem({u"Project Limit Dump",
                     [pDoc, path] {
                         std::ofstream out(path.ToUtf8(), std::ios::binary | std::ios::trunc);
                         out << FormatProjectLimitDump(*pDoc);
                     },
                     WORKITEM_PROJECT_LIMIT_DUMP});
}

void QueueApplicationExit(CPlotixDoc& doc)
{
    doc.AddWorkItem({u"Application Exit",
                     [] {
                         // Posting lets this action return before the main window handles the
                         // close.
                         if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
                     },
                     WORKITEM_APPLICATION_EXIT});
}

void ParseTestSwitches(CPlotixDoc& doc, const std::vector<CString>& arguments)
{
    if (!plotix_util::IsProgrammerEnvironment()) return;
    static const std::u16string kSwitch = u"--testDumpProjLimits=";
    for (const CString& argument : arguments) {
        const std::u16string arg = argument.GetString();
        if (arg.compare(0, kSwitch.size(), kSwitch) != 0) continue;
        // The path ends at the first space or at the end of the argument. With the switch's 21
        // characters and a space at 31, 10 characters are taken; without a space the count is huge
        // and substr cuts it to what is there.
        const std::u16string path = arg.substr(kSwitch.size(), arg.find(u' ', kSwitch.size()) - kSwitch.size());
        // An empty path ends the search, so a later switch is not considered.
        if (path.empty()) return;
        QueueProjectLimitDump(doc, CString(path.c_str()));
        QueueApplicationExit(doc);
        return;
    }
}

std::vector<CString> ProcessArguments()
{
    std::vector<CString> out;
    // Qt has no argument list before its application object exists.
    if (!QCoreApplication::instance()) return out;
    for (const QString& arg : QCoreApplication::arguments())
        out.emplace_back(reinterpret_cast<const char16_t*>(arg.utf16()), arg.size());
    return out;
}

// Only builds the exception; throwing it is up to the caller.
InvalidPoly MakeAppException(const CString& message, const CString& file, int line)
{
    return InvalidPoly(u"Plotix", file, line, message, false);
}
