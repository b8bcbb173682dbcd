// The map preview of the registration dialog: an owner-drawn button that
// draws the project's page with its objects and the calibration's points,
// zooms about the page centre, pans by dragging and picks a map position,
// converted to what the calibration shows (latitude/longitude in degrees,
// the values of logarithmic axes). The picture is kept until the view
// changes or the control is resized.
//
// Mapping: with the page box B and the fit scale F (the larger of the
// client's width and height over the page's), device = (logical - B's
// minimum corner) x F x zoom + origin.
#pragma once

#include "DlgBitmapCtrl.h"

#include <plotix_geom/DPoint2.h>

#include <mfcwnd/Controls.h>

#include <QImage>

class CCalibrationObject;
class CDisplayList;
class GraphicsPX;
class CScrollBar;

// Messages posted to the parent (no parameters).
constexpr UINT WM_MAPPREVIEW_PICK = WM_USER + 89;     // read m_ptPick
constexpr UINT WM_MAPPREVIEW_RBUTTON = WM_USER + 90;  // a right-button press

class CDlgMapCtrl : public CPreviewButton {
    DECLARE_DYNAMIC(CDlgMapCtrl)
public:
    // Mouse modes: what the left button does.
    enum MouseMode { MODE_PICK = 0, MODE_ZOOM_IN = 1, MODE_ZOOM_OUT = 2, MODE_PAN = 3 };

    // Over the current document's objects (an internal error without one).
    CDlgMapCtrl();
    ~CDlgMapCtrl() override;

    void SetMouseMode(int mode);
    // The fitted view again while fitted (or forced), else the same view
    // at the new size.
    void ResetView(bool force);
    void ZoomToFit();
    void SetZoom(double zoom);
    void SetView(CPoint origin, double zoom);
    void SetOrigin(CPoint origin);
    // Zooms keeping the page centre where it is on the screen.
    void ZoomBy(double factor);
    void CenterOn(CPoint device, double zoom);

    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

    // ---- mappings
    DPoint2 LogicalToDevice(const DPoint2& logical) const;
    CPoint LogicalToDevice(const CPoint& logical) const;
    DPoint2 DeviceToLogical(const DPoint2& device) const;
    // The larger of the client's width and height over the page's.
    double GetFitScale() const;

    double GetZoom() const { return m_Zoom; }
    CPoint GetOrigin() const { return CPoint(m_OriginX, m_OriginY); }
    bool IsFitted() const { return m_bFitted; }
    bool HasCachedPicture() const { return !m_Offscreen.isNull(); }

    // Renders the picture at the client size: workspace, page, objects and
    // the calibration's points.
    void RenderMap(QImage& target);
    // The cached picture, rendered when it is missing or of another size.
    const QImage& GetPicture();

    DPoint2 m_ptPick{0, 0};
    CCalibrationObject* m_pCalib = nullptr;
    int* m_pSelPoint = nullptr;
    CScrollBar* m_pHScroll = nullptr;
    CScrollBar* m_pVScroll = nullptr;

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
    DRect PageBox() const;
    // Applies the cap and the zoom-out rule; false when the page or the
    // client has no size.
    bool LimitZoom(double& zoom) const;
    void SetScrollSizes();
    void ScrollBy(UINT code, CScrollBar* bar, bool vertical);
    void Discard() { m_Offscreen = QImage(); }
    void DrawCalibrationPoints(GraphicsPX& g);

    int m_OriginX = 0, m_OriginY = 0;
    double m_BaseX = 1.0, m_BaseY = 1.0;
    double m_Zoom = 1.0;
    CDisplayList* m_pList = nullptr;
    CSize m_TotalSize{0, 0}, m_PageSize{0, 0}, m_LineSize{0, 0};
    QImage m_Offscreen;
};
