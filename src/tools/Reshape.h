// Vertex reshape: the vertices of a polyline or polygon (or the control
// points of a spline object) edited in the view. A drag moves a vertex,
// Ctrl with a press inserts one, Delete removes the current one, Enter
// keeps the changes and Esc drops them. The edit model (CReshapeTracker)
// runs inside a private input loop (RunReshapeLoop) and draws its outline
// and handles in the view's overlay; the entry points return the edited
// points, or nothing when the operator changed nothing or gave up.
#pragma once

#include <mfc/Geometry.h>
#include <mfcwnd/WinDefs.h>
#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>
#include <winapi/wintypes.h>

#include <vector>

class CPlotixView;
class ModalInputLoop;
struct ModalInputEvent;

class CReshapeTracker {
public:
    // The points (parts back to back, closing points included when closed)
    // carried through the matrix into logical units. The part sizes must be
    // at least 3 (closed) or 2 (open) and add up to the point count.
    CReshapeTracker(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, const int* partSizes, int partCount,
                    bool closed, bool spline);
    ~CReshapeTracker();
    CReshapeTracker(const CReshapeTracker&) = delete;
    CReshapeTracker& operator=(const CReshapeTracker&) = delete;

    // ---- the edit model (logical units)
    // The first vertex within the handle box of the point, or -1.
    int HitTest(const CPoint& logical) const;
    // Makes the vertex current (-1: none); its handle turns filled.
    void SetCurrentVertex(int index);
    // Moves the current vertex to the point, clamped into the page.
    void MoveCurrentVertex(const CPoint& logical);
    // Inserts a vertex at the point on the nearest segment (or as a new
    // end of an open part); it becomes the current vertex.
    void InsertVertex(const CPoint& logical);
    // Deletes the current vertex while its part keeps enough points.
    void DeleteCurrentVertex();

    // ---- the dispatcher of the input loop; true when it took the event
    bool Dispatch(const ModalInputEvent& event);
    // The loss of the mouse: ends as Enter does.
    void Cancel() { m_bStop = true; }
    bool IsStopped() const { return m_bStop || m_bFinishedWithoutResult; }

    // Draws the outline and all handles (on entry); EraseAll takes them away.
    void DrawAll();
    void EraseAll();

    // The result: true with the points and part sizes when something was
    // changed and the operator did not give up.
    bool TakeResult(std::vector<DPoint2>& points, std::vector<int>& partSizes);

    const std::vector<DPoint2>& Points() const { return m_points; }
    const std::vector<int>& PartSizes() const { return m_partSizes; }
    int CurrentVertex() const { return m_iCurVertex; }
    int CurrentPart() const { return m_iCurPart; }
    bool IsModified() const { return m_bModified; }
    bool IsDragging() const { return m_bDragging; }
    bool IsFinishedWithoutResult() const { return m_bFinishedWithoutResult; }

private:
    void OnLButtonDown(const CPoint& client, UINT flags);
    void OnMouseMove(const CPoint& client);
    void OnLButtonUp();
    void SetPartOf(int index);
    CPoint ClientOf(const DPoint2& p) const;
    CPoint LogicalOf(const DPoint2& p) const;
    // The segments between the two indices of the current part.
    void DrawSegments(int from, int to);
    void DrawOutline();
    void DrawHandle(int index, bool filled);
    void DrawHandles();
    void DrawSpline();
    bool HasHandle(int index) const;

    std::vector<DPoint2> m_points;
    std::vector<int> m_partSizes;
    int m_iCurPart = -1;
    int m_iPartStart = -1;
    int m_iPartEnd = -1;
    int m_iCurVertex = -1;
    int m_cxHandle = 3;
    int m_cyHandle = 3;
    bool m_bClosed = false;
    bool m_bFinishedWithoutResult = false;
    bool m_bDragging = false;
    HCURSOR m_hCursor = nullptr;
    HCURSOR m_hInsertCursor = nullptr;
    HCURSOR m_hPrevCursor = nullptr;
    CPoint m_PressPoint;
    CPlotixView* m_pView = nullptr;
    DMat2 m_matrix;
    bool m_bModified = false;
    bool m_bSpline = false;
    double m_previewTension = 0.01;
    bool m_bStop = false;
};

// Runs the reshape of the parts in the view until Enter, Esc, a press
// outside the window or the loss of the mouse. True with the edited points
// and part sizes when something was changed and kept.
bool RunReshapeLoop(CPlotixView* view, const DMat2& matrix, const DPoint2* pInPts, const int* pInCounts, int nInCounts,
                    std::vector<DPoint2>& outPts, std::vector<int>& outCounts, bool closed, bool spline);
// One open part, one closed part, and a closed shape of several parts.
bool ReshapePolyline(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, int count, std::vector<DPoint2>& out,
                     bool spline);
bool ReshapePolygon(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, int count, std::vector<DPoint2>& out,
                    bool spline);
// The part sizes must add up to the point count.
bool ReshapePolygonParts(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, const std::vector<int>& partSizes,
                         int count, std::vector<DPoint2>& out, std::vector<int>& outSizes);
