// The selection on the clipboard. The program's own format (a count and the
// selected objects, each with its class tag, as a project file holds them)
// is written when the copy is made; a drawing of the selection is recorded
// then too, and other programs receive it as SVG at its physical size or as
// a PNG picture at the view's zoom, rendered only when they ask. Later
// changes of the objects do not reach the clipboard.
#pragma once

#include <plotix_geom/DPoint2.h>

#include <mfc/Geometry.h>

#include <QImage>
#include <QMimeData>
#include <QPicture>

#include <cstdint>
#include <memory>
#include <vector>

class CDisplayList;
class CPlotixView;

// The screen's size in millimetres and in pixels.
struct ScreenMetrics {
    double widthMm = 0, heightMm = 0;
    double widthPx = 0, heightPx = 0;
    // The primary screen, or 96 pixels per inch without one.
    static ScreenMetrics Current();
};

class CCopyPlotix : public QMimeData {
public:
    static constexpr const char* kSvgMimeType = "image/svg+xml";
    static constexpr const char* kPngMimeType = "image/png";

    // Measures the selection of the list in the view and records its drawing.
    CCopyPlotix(CPlotixView* view, CDisplayList* list, const ScreenMetrics& screen = ScreenMetrics::Current());
    ~CCopyPlotix() override;

    // Offers the formats and hands the data to the clipboard, which owns it
    // from then on.
    void CopyToClipboard();
    // Writes the native data and announces the two pictures.
    void OfferFormats();

    // The drawing at the physical size of the copy rectangle, as SVG; empty
    // when it cannot be made.
    QByteArray RenderMetafilePict() const;
    // The picture at the view's zoom on white, one pixel wider and taller
    // than the copy rectangle there; null when it cannot be made.
    QImage RenderBitmap() const;

    // The selected objects of the list in the native form.
    static std::vector<std::uint8_t> WriteNativeData(CDisplayList& list);
    // The copy rectangle's extents in hundredths of a millimetre at the
    // logical units per inch, held to 32 bits (both scaled together);
    // `clamped` tells whether they were.
    static CSize PictureExtents(const CRect& copyRect, double logPerInch, bool* clamped);

    const CRect& GetCopyRect() const { return m_copyRect; }
    // The copy rectangle in the view's pixels, and in the recording's.
    CSize GetViewPixelSize() const { return m_viewPixels; }
    CSize GetPicturePixelSize() const { return m_picturePixels; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QVariant::Type type) const override;

private:
    void CreateSelectionMetafile(CDisplayList& list, const ScreenMetrics& screen);
    void CacheNativeData();
    void FreeMetafile();

    CPlotixView* m_view;
    CDisplayList* m_list;
    std::unique_ptr<QPicture> m_metafile;
    CRect m_copyRect;
    CSize m_viewPixels;
    CSize m_picturePixels;
    double m_logPerInch = 1000000;
};
