// The image preview of the image dialogs: an owner-drawn button that shows
// one raster image scaled into its client area, zooms in and out at a
// point, pans with the mouse or with sibling scroll bars, picks a pixel and,
// unless it is plain, overlays the numbered control points of a
// calibration. It tells its parent about picks, right clicks and changes of
// the visible part of the image with posted messages.
//
// Spaces: device (client pixels, y down); logical (as wide as the client
// area: 10000000 units, and as tall as its shape gives, y down); image
// (pixel columns and rows). The image fills 90 % of the logical space in its
// constraining direction, centred.
#pragma once

#include <plotix_geom/DPoint2.h>

#include <mfcwnd/Controls.h>
#include <mfcwnd/OwnerDraw.h>

#include <QImage>

#include <memory>

class CCalibrationObject;
class QWidget;
class CMarkerAttr;
class CScrollBar;
class GraphicsPX;
class CTextAttr;
namespace pxm {
class GCachedBitmap;
}

// Messages posted to the parent (no parameters).
constexpr UINT WM_PREVIEW_PICK = WM_USER + 88;         // read m_ptPicked
constexpr UINT WM_PREVIEW_RBUTTON = WM_USER + 92;      // a right-button press
constexpr UINT WM_PREVIEW_VIEWCHANGED = WM_USER + 96;  // read m_rcVisible

// The calibration's marker for a point whose coordinate was never set.
constexpr double kUnsetCalibCoord = 2.2250738585072014e-308;

// The dialogs' commands that drive a preview.
constexpr UINT ID_PREVIEW_ZOOM_IN = 32983;
constexpr UINT ID_PREVIEW_ZOOM_OUT = 32984;
constexpr UINT ID_PREVIEW_PAN = 32986;
constexpr UINT ID_PREVIEW_ZOOM_EXTENTS = 32987;

// The styles of the previews' control points: both symbols of size
// int(120000 / scale), the normal one red and the selected one green; the
// label text 10 / scale high, alignment 2.
void InitControlPointStyles(CMarkerAttr& normal, CMarkerAttr& selected, CTextAttr& text, double scale);

// The previews' cursors by resource id: 135 zoom in, 136 zoom out, 211 the
// pick cross, 297 and 312 the open and closed hands, 0 the arrow; any
// other id gives the widget's default.
void ApplyPreviewCursor(QWidget* widget, UINT id);

// Truncation toward zero held inside the int range (a NaN gives 0).
int TruncToInt(double v);

// One numbered control point of a preview's overlay: the marker in the
// normal or the selected style, and its label (index + 1) half a symbol
// right of and above it.
void DrawControlPoint(GraphicsPX& g, const DPoint2& at, int index, bool selected, const CMarkerAttr& normal,
                      const CMarkerAttr& selectedStyle, const CTextAttr& text, BYTE layer);

// What the previews share: the mouse mode, the pan drag with the left
// button in the pan mode or with the middle button in any mode, and the
// right-click notification.
class CPreviewButton : public CButton {
public:

protected:
    CPreviewButton(int panMode, int initialMode, UINT rightButtonMessage)
        : m_MouseMode(initialMode), m_SavedMode(initialMode), m_PanMode(panMode), m_RightMessage(rightButtonMessage)
    {
    }
    // The device origin that a drag moves.
    virtual CPoint GetDragOrigin() const = 0;
    // The cursor of the mode (and of a drag).
    virtual void UpdateCursor() = 0;

    void StartDrag(CPoint point);
    void EndDrag();
    // The position a scroll code asks of the bar, before any limit: lines
    // and pages from the bar's position, the track position, and the top
    // and bottom given.
    static int NextScrollPos(UINT code, CScrollBar& bar, int line, int page, int top, int bottom);
    void OnMButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT createStruct) override;

    bool m_bFitted = true;
    bool m_bDragging = false;
    int m_MouseMode;
    int m_SavedMode;
    CPoint m_DragStart{0, 0};
    CPoint m_DragStartOrigin{0, 0};

private:
    int m_PanMode;
    UINT m_RightMessage;
};

class CDlgBitmapCtrl : public CPreviewButton {
    DECLARE_DYNAMIC(CDlgBitmapCtrl)
public:
    // Mouse modes: what the left button does.
    enum MouseMode { MODE_NONE = 0, MODE_PICK = 1, MODE_ZOOM_IN = 2, MODE_ZOOM_OUT = 3, MODE_PAN = 4 };

    // A plain control shows no cursors of its own and no control points.
    explicit CDlgBitmapCtrl(bool plain = false);
    ~CDlgBitmapCtrl() override;

    // Shows the bitmap, which stays the caller's and must outlive the
    // control's painting.
    void SetBitmap(pxm::GCachedBitmap* bitmap);
    // The bitmap shown; an internal error without one.
    pxm::GCachedBitmap* GetWritableBitmap();
    bool HasBitmap() const { return m_pBitmap != nullptr; }

    void SetMouseMode(int mode);
    int GetMouseMode() const { return m_MouseMode; }
    // Lays the view out again after the image or the window changed: the
    // fitted view again while fitted (or forced), else the image keeps its
    // magnification about the last zoom point. An empty window does nothing.
    void ResetView(bool force);
    // The whole image in view.
    void ZoomToFit();
    // Zooms at the logical point, which comes to the centre.
    void ZoomAt(CPoint logical, double zoom);
    void SetView(int originX, int originY, double zoom);

    // The owner forwards its sibling scroll bars' messages.
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

    // ---- mappings (in place)
    void LogicalToDevice(CPoint* points, int n) const;
    void DeviceToLogical(CPoint* points, int n) const;
    // The pixel of a logical point, clamped to 0 .. width and 0 .. height.
    CPoint LogicalToImage(CPoint logical) const;
    CPoint ImageToLogical(CPoint image) const;
    double GetPixelScaleX() const { return m_ScaleX * m_Zoom; }
    double GetPixelScaleY() const { return m_ScaleY * m_Zoom; }

    // ---- state
    double GetZoom() const { return m_Zoom; }
    CPoint GetOrigin() const { return CPoint(m_OriginX, m_OriginY); }
    const DRect& GetImageRect() const { return m_rcImage; }
    CSize GetLogicalSize() const { return CSize(m_cx, m_cy); }
    bool IsFitted() const { return m_bFitted; }
    bool IsDragging() const { return m_bDragging; }
    CSize GetTotalSize() const { return m_TotalSize; }

    // Renders the picture at the client size: the workspace colour, the
    // image in its rectangle and the control points.
    void RenderImage(QImage& target);
    QImage Render();

    CPoint m_ptPicked{0, 0};
    CCalibrationObject* m_pCalib = nullptr;
    int* m_pSelPoint = nullptr;
    CScrollBar* m_pHScroll = nullptr;
    CScrollBar* m_pVScroll = nullptr;
    CRect m_rcVisible{0, 0, 0, 0};
    bool m_bNotifyView = false;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    CPoint GetDragOrigin() const override { return CPoint(m_OriginX, m_OriginY); }
    void UpdateCursor() override;

private:
    CRect ClientRect() const;
    void ScrollBy(UINT code, CScrollBar* bar, bool vertical);
    void UpdateVisibleArea();
    void SetScrollSizes(const CRect& corners);
    void DrawImagePixels(QImage& target) const;
    void DrawCalibrationPoints(QImage& target);

    int m_cx = 10000000, m_cy = 10000000;
    int m_OriginX = 0, m_OriginY = 0;
    double m_ScaleX = 1.0, m_ScaleY = 1.0;
    double m_Zoom = 1.0;
    int m_ImageWidth = 0, m_ImageHeight = 0;
    DRect m_rcImage{0, 0, 0, 0};
    bool m_bPlain = false;
    CPoint m_ZoomCenter{0, 0};
    CSize m_TotalSize{0, 0}, m_PageSize{0, 0}, m_LineSize{0, 0};
    pxm::GCachedBitmap* m_pBitmap = nullptr;
    QImage m_Offscreen;
};
