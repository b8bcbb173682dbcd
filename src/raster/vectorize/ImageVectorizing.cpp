// The vectorizing driver of CImageProcessing: Complete Image and Selected
// Colors runs, their line-finding step, the clean-up order and limits, the
// result layers and the objects made from pixel chains.
#include "raster/ImageProcessing.h"

#include "RasterVectorProcessing.h"
#include "VectOptions.h"
#include "raster/filters/EdgeDetectProcessing.h"
#include "doc/DocHooks.h"
#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoRecords.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/PlxProgress.h"
#include "view/ProgressGauge.h"

#include <plotix_err/MessageIds.h>
#include <plotix_geom/Thinning.h>
#include <rasterlib2/Bitmap.h>

#include <cmath>
#include <cstring>
#include <iterator>

namespace {
// Snapping tolerance of the first clean-up pass, in pixels.
constexpr int kFirstSnap = 3;

// Reduction tolerance, in logical units, by smoothing level.
double SmoothingTolerance(int smoothing)
{
    switch (smoothing) {
    case 2: return plotix_err::MSG_INTERNAL_ERROR;
    case 3: return 7500;
    // Level 1 and any level above 3 come here. CreateVectorObjects asks for a tolerance only when
    // the level is above zero, so level zero means no reduction at all, not this value.
    default: return 2500;
    }
}

CUndo* OpenVectorizeStep(CPlotixDoc& doc)
{
    // The hooks may be null, and the step is then opened without a view. CreateVectorObjects in
    // turn allows for a null step.
    IDocViewHooks* hooks = GetDocViewHooks();
    return doc.AddUndo(UNDO_VECTORIZE_IMAGE, &doc.m_DispList, hooks ? hooks->GetCurrentView() : nullptr, nullptr);
}

}  // namespace

bool IsColorMatch(const PixelBGRA& c, const VectColorItem& item)
{
    // Each channel is tested on its own and both limits are included: with a reference red of 200
    // and a tolerance of 10, 190 and 210 match and 189 does not. The limits are computed in int,
    // so a reference of 5 gives a lower limit of -5 instead of wrapping round.
    const int t = item.m_Tolerance;
    auto within = [t](int v, int ref) { return v >= ref - t && v <= ref + t; };
    return within(c.r, GetRValue(item.m_Color)) && within(c.g, GetGValue(item.m_Color)) &&
           within(c.b, GetBValue(item.m_Color));
}

void CImageProcessing::SetStep(int step)
{
    if (m_pProgress) m_pProgress->SetCaptionPrefix(mfc::Format(u"Vectorization Step %i of 7: ", step));
}

bool CImageProcessing::PreprocessForVectorizing(CMatrix<unsigned char>& work, const VectColorItem& item)
{
    // The matrix is changed in place, and after a false result it must not be traced. A method
    // without a case here leaves it untouched and counts as success. The thinning methods hand
    // their enumerator less one to ThinMatrix, so renumbering them would change the argument it
    // gets.
    switch (item.m_Method) {
    case VECT_EDGE_DETECTION:
        return CannyEdgeDetectMatrix(work, static_cast<float>(item.m_GaussSigma), item.m_HystLow, item.m_HystHigh, true);
    case VECT_STANDARD_THINNING:
    case VECT_ENHANCED_THINNING:
    case VECT_BEST: return ThinMatrix(work, item.m_Method - 1);
    default: return true;
    }
}

void CImageProcessing::CreateResultLayer(CPlotixDoc& doc, CUndo* undo, const CString& base, std::uint8_t& layerId)
{
    // Without a free layer number the warning has been shown and the results stay on the layer given.
    std::shared_ptr<CLayer> layer = FindOrCreateLayer(doc, FreeLayerName(doc, base), true, false, undo);
    if (!layer) return;
    layerId = layer->GetID();
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
}

bool CImageProcessing::CreateVectorObjects(CPlotixDoc& doc, const CVectorResultList& chains, const VectColorItem& item,
                                           bool closedAsPolygons, CDrawBitmapBase& image, CUndo* undo,
                                           bool allPolygons)
{
    const int n = chains.GetCount();
    std::vector<DPoint2> logical, reduced;
    for (int i = 0; i < n; ++i) {
        // A cancel ends the loop but takes nothing back: the objects made from earlier chains stay
        // in the display list.
        if (!ProgressCheck(i, n)) return false;
        const CVectorResultItem* chain = chains.GetAt(i);
        // The clean-up passes empty slots instead of closing the gaps, so null entries are normal
        // here.
        if (!chain) continue;
        const int count = static_cast<int>(chain->m_points.GetSize());
        // This also drops short chains that CleanLineSegments kept because they link two
        // junctions. The two limits differ by one: at a minimum of 10, a chain of 10 points passes
        // here, while there it is removed unless it is such a link.
        if (count == 0 || count < item.m_MinPixelLength) continue;
        const CPoint first = chain->GetFirstPoint(), last = chain->GetLastPoint();
        const double gap = std::hypot(static_cast<double>(last.x - first.x), static_cast<double>(last.y - first.y));
        // The ends need not coincide: at a minimum of 10, ends at (5,5) and (8,9) are 5 pixels
        // apart and the chain counts as closed. The gap is measured in pixels, before conversion
        // and smoothing.
        const bool closed = closedAsPolygons && count > 2 && gap < item.m_MinPixelLength;

        // A chain names pixels by column and row; the line runs through
        // their centres, half a pixel in from the corner that the image's
        // pixel coordinates give.
        logical.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const CPoint p = chain->m_points.GetAt(k);
            logical[static_cast<std::size_t>(k)] = DPoint2(p.x + 0.5, p.y + 0.5);
        }
        // Converts in place, and has to come before the reduction because SmoothingTolerance is in
        // logical units.
        image.PixelToLogical(logical.data(), count);
        if (item.m_Smoothing > 0) {
            reduced.clear();
            reduced.reserve(logical.size());
            ReducePoints(logical.begin(), logical.end(), std::back_inserter(reduced), SmoothingTolerance(item.m_Smoothing));
            logical.swap(reduced);
        }
        // LogicalToMap overwrites the array it is given, so it works on a copy. The copy is taken
        // after the reduction, which keeps both arrays equal in length and matching point for
        // point.
        std::vector<DPoint2> real = logical;
        const int kept = static_cast<int>(logical.size());
        doc.LogicalToMap(real.data(), kept);

        CDrawObject* obj;
        // Reduction can leave a closed chain with two points, which bound no area. Such a chain
        // becomes a polyline on the line layer, even when allPolygons is set.
        if (kept > 2 && (allPolygons || closed)) {
            obj = CDrawPolygon::CDrawPolygonFromArrays(logical.data(), real.data(), kept, doc.GetDefaultLineAttr(),
                                                       doc.GetDefaultFillAttr(), m_PolygonLayer);
        } else {
            obj = CDrawPolyline::CDrawPolylineFromArrays(logical.data(), real.data(), kept, doc.GetDefaultLineAttr(),
                                                         m_LineLayer);
        }
        obj->RecalcMeasures();
        obj->RecalcBounds();
        doc.m_DispList.AddObjectToLayer(obj);
        if (undo) undo->AddRecord(new CUndoCreate(obj, &doc.m_DispList));
    }
    return true;
}

bool CImageProcessing::CreatePolygonItems(CPlotixDoc& doc, const CVectorResultList& rings, const VectColorItem& item,
                                          CDrawBitmapBase& image)
{
    // Leaves before an undo step is opened, so a run that finds no rings does not add an empty
    // one.
    if (rings.GetCount() == 0) return true;
    ShowText(u"Creating Polygon Items...");
    CUndo* undo = OpenVectorizeStep(doc);
    return CreateVectorObjects(doc, rings, item, true, image, undo, true);
}

bool CImageProcessing::VectorizeMatrix(CPlotixDoc& doc, CDrawBitmapBase& image, CMatrix<unsigned char>& matrix,
                                       const VectColorItem& item)
{
    CRasterVectorProcessing tracer;
    tracer.m_pProgress = m_pProgress;
    CVectorResultList chains;

    SetStep(3);
    tracer.TraceLines(matrix, chains);
    // This counts slots, and it is taken before the clean-up, so one figure decides on both the
    // clean-up and the polygons. From kChainLimit upwards the traced chains go straight to the
    // line objects.
    const int n = chains.GetCount();
    SetStep(4);
    if (n < kChainLimit) {
        // The tracing and clean-up calls return nothing, so a cancel inside one of them is noticed
        // only by the check that follows. The list may then be partly processed and must not be
        // used further.
        if (!CancelCheck()) return false;
        tracer.SnapLineEnds(chains, kFirstSnap);
        if (!CancelCheck()) return false;
        // Joining comes before cleaning so that length is judged on whole lines: at a minimum of
        // 10, three pieces of 6 points that meet end to end become one chain of 16 and survive,
        // while each alone could be removed.
        tracer.CombineLineSegments(chains);
        if (!CancelCheck()) return false;
        tracer.CleanLineSegments(chains, item.m_MinPixelLength);
        if (!CancelCheck()) return false;
        // The wider tolerance waits until loose short chains are gone, so that they cannot attract
        // the ends of longer lines. The ends moved here then need a second joining pass.
        tracer.SnapLineEnds(chains, item.m_MinPixelLength);
        if (!CancelCheck()) return false;
        tracer.CombineLineSegments(chains);
        if (!CancelCheck()) return false;
    }

    CUndo* undo = OpenVectorizeStep(doc);
    const auto current = static_cast<std::uint8_t>(doc.GetCurrentLayerId());
    // Both layer members are set afresh for each run. If a result layer cannot be created, the
    // objects go to the current layer and not to one left from an earlier run.
    m_PolygonLayer = current;
    if (item.m_NewLayers && item.m_AutoPolygons) CreateResultLayer(doc, undo, u"Polygon Results", m_PolygonLayer);
    m_LineLayer = current;
    if (item.m_NewLayers) CreateResultLayer(doc, undo, u"Vector Results", m_LineLayer);

    bool closedAsPolygons = false;
    if (item.m_AutoPolygons && n < kChainLimit) {
        SetStep(5);
        SetStep(6);
        CVectorResultList rings;
        // The rings are built from copies of the chains. The chains themselves stay in the list
        // and are turned into objects below as well.
        tracer.CreatePolygons(chains, rings);
        if (!CancelCheck()) return false;
        closedAsPolygons = true;
        if (!CreatePolygonItems(doc, rings, item, image)) return false;
    }

    SetStep(7);
    if (chains.GetCount() == 0) return true;
    ShowText(u"Creating Vectorized Lines...");
    return CreateVectorObjects(doc, chains, item, closedAsPolygons, image, undo, false);
}

bool CImageProcessing::VectorizeImage(CPlotixDoc& doc, CDrawBitmapBase& image, pxm::GBitmap* bitmap,
                                      const VectColorItem& item, bool retain)
{
    Passert(bitmap);
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (!CheckImageSize(w, h, item.m_Method == VECT_EDGE_DETECTION
                                  ? CGrayScaleEdgeDetect::KernelLength(static_cast<float>(item.m_GaussSigma))
                                  : 2))
        return false;
    std::unique_ptr<CMatrix<unsigned char>> matrix;
    {
        // The read access ends with this block, well before the same bitmap is changed further
        // down.
        CBitmapPixelAccess access(bitmap, false);
        if (!access.SetCacheSize(AtLeastOneRow(25, *bitmap), 0)) {
            ReportNoMemory();
            return false;
        }
        matrix = NewMatrix(h, w);
        if (!matrix || !ImageToMatrix(*matrix, &access, 128)) return false;
    }
    SetStep(2);
    if (!PreprocessForVectorizing(*matrix, item)) return false;

    // The processed matrix, kept for the raster before tracing consumes it.
    std::unique_ptr<CMatrix<unsigned char>> processed;
    if (retain) {
        processed = NewMatrix(h, w);
        if (!processed) return false;
        // An element is one byte, so the element count serves as the byte count.
        std::memcpy(processed->Data(), matrix->Data(), matrix->GetElementCount());
    }
    // The vector objects are in the document once this succeeds. A failure or cancel in the raster
    // part below returns false but leaves them there.
    if (!VectorizeMatrix(doc, image, *matrix, item)) return false;
    if (!retain) return true;

    // Written to a copy first, so that a cancel leaves the raster as it was.
    pxm::GCachedBitmap staged;
    if (!staged.Create(*bitmap, nullptr)) {
        ReportNoMemory();
        return false;
    }
    {
        CBitmapPixelAccess access(&staged, true);
        if (!access.SetCacheSize(AtLeastOneRow(25, *bitmap), 0)) {
            ReportNoMemory();
            return false;
        }
        for (int y = 0; y < h; ++y) {
            BYTE* p = access.GetRowPixels(y);
            if (!p) {
                ReportNoMemory();
                return false;
            }
            const unsigned char* row = processed->RowPtr(y);
            for (int x = 0; x < w; ++x, p += 4) {
                // The matrix value goes into all three colour channels, giving an opaque grey: 0
                // becomes 0, 0, 0 with alpha 255.
                p[0] = p[1] = p[2] = row[x];
                p[3] = 255;
            }
            if (!ProgressCheck(y, h)) return false;
        }
        access.Commit();
    }
    if (auto* cached = dynamic_cast<pxm::GCachedBitmap*>(bitmap)) {
        cached->ChangeFrom(staged);
        GPlxProgress commit(u"Vectorization Step One...", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
        return cached->CommitAll(&commit);
    }
    return bitmap->CopyFrom(staged);
}

bool CImageProcessing::VectorizeColors(CPlotixDoc& doc, CDrawBitmapBase& image, pxm::GBitmap* bitmap,
                                       const std::vector<VectColorItem>& items)
{
    Passert(bitmap);
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (!CheckImageSize(w, h, 2)) return false;
    CBitmapPixelAccess access(bitmap, false);
    if (!access.SetCacheSize(AtLeastOneRow(25, *bitmap), 0)) {
        ReportNoMemory();
        return false;
    }
    for (const VectColorItem& item : items) {
        // Each colour needs a fresh matrix because preprocessing and tracing alter it. The masks
        // are independent, so a pixel within the tolerance of two colours is traced for both.
        auto matrix = NewMatrix(h, w);
        if (!matrix) return false;
        for (int y = 0; y < h; ++y) {
            const BYTE* p = access.GetRowPixels(y);
            if (!p) {
                ReportNoMemory();
                return false;
            }
            unsigned char* row = matrix->RowPtr(y);
            // A match becomes 0, which the tracer follows as ink, and anything else 255, its
            // background.
            for (int x = 0; x < w; ++x, p += 4) row[x] = IsColorMatch(PixelBGRA{p[0], p[1], p[2], p[3]}, item) ? 0 : 255;
        }
        // A colour whose lines could not be found is left out (its matrix
        // is half processed); the other colours still run.
        SetStep(2);
        if (PreprocessForVectorizing(*matrix, item)) VectorizeMatrix(doc, image, *matrix, item);
    }
    return true;
}
