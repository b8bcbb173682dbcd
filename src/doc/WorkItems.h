// Post-load work items: repairs that readers of older project records queue
// while the file is read and that run once the whole document is there,
// largest kind first; and the developer switch that dumps the project
// limits after an open.
#pragma once

#include <commonlib/Exception.h>
#include <mfc/CString.h>

#include <functional>
#include <queue>
#include <string>
#include <vector>

class CDrawObject;
class CPlotixDoc;

struct WorkItem {
    CString name;  // at most one item of a name per document
    std::function<void()> action;
    int kind = 0;  // also the priority: higher kinds run first
};

// Kinds of the items.
enum : int {
    WORKITEM_APPLICATION_EXIT = 0,
    WORKITEM_LABEL_RECALC = 1,
    WORKITEM_PROJECT_LIMIT_DUMP = 2,
    WORKITEM_LATLON_CONVERSION = 3,
    WORKITEM_MTEXT_MATRIX_FIX = 5,
};

class WorkItemQueue {
public:
    void Push(WorkItem item) { m_Items.push(std::move(item)); }
    bool IsEmpty() const { return m_Items.empty(); }
    std::size_t Size() const { return m_Items.size(); }
    // Runs the items, largest kind first; items that an action queues run
    // in the same loop. An exception of an action stops the loop.
    void RunAll();

private:
    struct Less {
        bool operator()(const WorkItem& a, const WorkItem& b) const { return a.kind < b.kind; }
    };
    std::priority_queue<WorkItem, std::vector<WorkItem>, Less> m_Items;
};

// "Label Recalc": bounds, labels and measures of every object again.
void QueueLabelRecalc(CPlotixDoc& doc);
// "DrawMText Fix Matrix": the translation of older multi-line texts' matrices
// moves into their first point.
void QueueMTextMatrixFix(CPlotixDoc& doc);
// "P4 Convert Lat/Lon": an older project's latitude/longitude objects and
// metre limits brought into the units of its calibration's coordinate
// system, once per document; invalid coordinates reset the calibration to
// a Cartesian one with a warning.
void QueueLegacyLatLonConversion(CPlotixDoc& doc);
// The conversion itself (the item's action).
void ConvertLegacyLatLon(CPlotixDoc& doc);
// The storage check of a polyline or polygon: its logical points, through
// the document matrix and the calibration (degrees asked for), must give
// its stored world points within 0.01. Other objects, objects with a
// status and objects without points pass.
bool PassesStorageCheck(CPlotixDoc& doc, const CDrawObject& obj);
// "Project Limit Dump": the project limits into the file, as eight lines.
void QueueProjectLimitDump(CPlotixDoc& doc, const CString& path);
// "Application Exit": closes the main window.
void QueueApplicationExit(CPlotixDoc& doc);
// In a developer's environment, an argument "--testDumpProjLimits=<path>"
// queues the limits dump and the exit; elsewhere, or as part of another
// argument, it does nothing.
void ParseTestSwitches(CPlotixDoc& doc, const std::vector<CString>& arguments);
// The process's command-line arguments (none without an application).
std::vector<CString> ProcessArguments();
// The eight lines of the project-limits dump.
std::string FormatProjectLimitDump(const CPlotixDoc& doc);

// The exception of the storage-coordinate check.
class InvalidPoly : public shr::Exception {
public:
    using shr::Exception::Exception;
};
InvalidPoly MakeAppException(const CString& message, const CString& file, int line);
