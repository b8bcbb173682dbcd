/*
 * Holds the state shared by raster objects and gives default answers for the operations a concrete
 * raster class overrides. Most defaults do nothing or return a fixed value, while Draw, Project
 * and the point getters raise an error. The record written here is only the warp points, placed
 * after the data of CDrawObject; a derived class calls this Serialize first and then handles its
 * own fields. The image services pointer is shared by the whole program.
 */
#include "DrawBitmapBase.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <cstring>

IMPLEMENT_SERIAL(CDrawBitmapBase, CDrawObject, 0)

namespace {

// Not owned: only the pointer is kept, so whoever installed the services must replace them or set
// null before destroying them.
IImageServices* g_imageServices = nullptr;

constexpr const char16_t* kBitmapBaseSource = u"src\\DrawBitmapBase";

// Being noreturn, it lets functions with a result, such as GetLogicalPoints, end in this call
// without a return statement. The line is passed in so that the error points at the operation
// called, not at this helper.
[[noreturn]] void NotForThisClass(int line)
{
    shr::ThrowInternalError(u"Plotix", kBitmapBaseSource, line);
}

}  // namespace

namespace objsvc {
void SetImageServices(IImageServices* services) { g_imageServices = services; }
IImageServices* GetImageServices() { return g_imageServices; }
}  // namespace objsvc

COLORREF GetWarpColor() { return g_imageServices ? g_imageServices->GetWarpColor() : 0; }

void WriteSequenceCount(CArchive& ar, std::size_t count)
{
    // The count is stored in 32 bits. Refusing a larger one before anything is written keeps the
    // cast from cutting it to a wrong number.
    if (count > 0x7FFFFFFF)
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Internal sequence too large to export!", nullptr,
                                                         u"src\\mfc_helpers", __LINE__);
    ar << static_cast<DWORD>(count);
}

DWORD ReadSequenceCount(CArchive& ar, std::size_t itemSize)
{
    DWORD n = 0;
    ar >> n;
    // Checked before the caller sizes a vector by n, so a damaged count is refused instead of
    // becoming a huge allocation. For warp points, n items of 16 bytes, two doubles each, must
    // remain.
    ar.EnsureAvailable(n, itemSize);
    return n;
}

CDrawBitmapBase::CDrawBitmapBase() = default;

// The fields are copied by the assignment operator, so a new field has to be added there or copies
// will lose it.
CDrawBitmapBase::CDrawBitmapBase(const CDrawBitmapBase& other) : CDrawObject(other) { *this = other; }

CDrawBitmapBase& CDrawBitmapBase::operator=(const CDrawBitmapBase& o)
{
    if (this == &o) return *this;
    CDrawObject::operator=(o);
    m_nReserved = o.m_nReserved;
    m_rcImage = o.m_rcImage;
    m_rcSourceExtents = o.m_rcSourceExtents;
    m_bGeoReferenced = o.m_bGeoReferenced;
    std::copy(std::begin(o.m_Corners), std::end(o.m_Corners), m_Corners);
    SetClipPoints(o.m_pDrawPts.get(), o.m_pDrawPts ? o.m_nDrawPts : 0);
    // SetClipPoints leaves an allocated array even for zero points. The reset keeps a null polygon
    // null in the copy.
    if (!o.m_pDrawPts) m_pDrawPts.reset();
    m_nWidth = o.m_nWidth;
    m_nHeight = o.m_nHeight;
    m_bClipped = o.m_bClipped;
    m_ColorChanges = o.m_ColorChanges;
    m_strFileName = o.m_strFileName;
    m_strSourceName = o.m_strSourceName;
    m_dOpacity = o.m_dOpacity;
    m_rcWorld = o.m_rcWorld;
    m_WarpPoints = o.m_WarpPoints;
    return *this;
}

CDrawBitmapBase::~CDrawBitmapBase() = default;

void CDrawBitmapBase::SetClipPoints(const DPoint2* pts, int count)
{
    count = std::max(count, 0);
    // The old array is freed before the points are copied, so pts must not point into the current
    // polygon. A negative count has become 0 by now and gives an empty array.
    m_pDrawPts.reset(new DPoint2[static_cast<std::size_t>(count)]);
    if (count) std::copy(pts, pts + count, m_pDrawPts.get());
    m_nDrawPts = count;
}

void CDrawBitmapBase::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        WriteSequenceCount(ar, m_WarpPoints.size());
        for (const DPoint2& p : m_WarpPoints) ar << p.x << p.y;
        return;
    }
    // Projects before 275 have no warp points in the record; reading a count here would take bytes
    // that belong to the derived class's data.
    if (GetCurrentFileVersion() < 275) return;
    const DWORD n = ReadSequenceCount(ar, 16);
    std::vector<DPoint2> pts(n);
    for (DPoint2& p : pts) ar >> p.x >> p.y;
    // Replaced only after every point has been read, so a failed read leaves the old points.
    m_WarpPoints = std::move(pts);
    if (!m_WarpPoints.empty() && GetView(true)) shr::g_Logger.Send(shr::LOG_INFO, u"Loaded a bitmap with warp control points.");
}

CDrawObject* CDrawBitmapBase::Clone() const { return new CDrawBitmapBase(*this); }

void CDrawBitmapBase::Project(const PositionLib::CoordinateSystemTransformer&) { NotForThisClass(__LINE__); }

void CDrawBitmapBase::RecalcBounds() {}

void CDrawBitmapBase::Draw(GraphicsPX&)
{
    plotix_err::CErrorReporter::Instance().Throw(u"Passert failed: !\"Not implemented in this class.\"", nullptr, kBitmapBaseSource,
                                                 __LINE__);
}

void CDrawBitmapBase::DrawVertexHandles(GraphicsPX&) {}

const DPoint2* CDrawBitmapBase::GetLogicalPoints() const { NotForThisClass(__LINE__); }

const DPoint2* CDrawBitmapBase::GetRealPoints() const { NotForThisClass(__LINE__); }

void CDrawBitmapBase::LogicalToPixel(DPoint2*, int) {}
void CDrawBitmapBase::PixelToLogical(DPoint2*, int) {}
CRect CDrawBitmapBase::LogicalRectToPixelRect(CRect r) { return r; }
// Opaque black, the same answer CDrawBitmap gives for an unknown sampling mode.
PixelBGRA CDrawBitmapBase::GetPixelAt(double, double, int, CBitmapPixelAccess&) { return PixelBGRA{0, 0, 0, 255}; }
PixelBGRA CDrawBitmapBase::GetPixelAt(double, double, int) { return PixelBGRA{0, 0, 0, 255}; }
void CDrawBitmapBase::ClipToPolygon(const DPoint2*, int) {}
void CDrawBitmapBase::RemoveClipping() {}
CPoint CDrawBitmapBase::GetDefaultOffset(int) { return CPoint(0, 0); }
PixelBGRA CDrawBitmapBase::GetDefaultColor(int, int) { return PixelBGRA{128, 128, 128, 255}; }
void CDrawBitmapBase::SetPixel(int, int, PixelBGRA) {}
CSize CDrawBitmapBase::GetPixelSize() { return CSize(0, 0); }
DRect CDrawBitmapBase::GetDefaultExtent(int, int) { return DRect(); }
bool CDrawBitmapBase::TestDefault(int, int, int) { return false; }
void CDrawBitmapBase::ClipToSourceOutline(IObjectDocument*) {}
vtd::GBitmapImage* CDrawBitmapBase::GetImage() { return nullptr; }
void CDrawBitmapBase::Optimize() {}
void CDrawBitmapBase::GetExtraColorList(std::vector<ImageColorChange>&) {}

void CDrawBitmapBase::SetWorldExtents(const DRect& r)
{
    m_rcWorld = r;
    // A bogus rectangle is stored as given and logged without its numbers; only a usable one is
    // put in order.
    const bool bogus = m_rcWorld.IsBogus();
    if (!bogus && !m_rcWorld.IsNormalized()) {
        shr::g_Logger.Send(shr::LOG_INFO, u"bitmap SetWorldExtents not normalized!");
        m_rcWorld.Normalize();
    }
    if (bogus)
        shr::g_Logger.Send(shr::LOG_INFO, u"bitmap SetWorldExtents bogus");
    else
        shr::g_Logger.SendVA(shr::LOG_INFO, u"bitmap SetWorldExtents %8.8f %8.8f    %8.8f %8.8f", m_rcWorld.left,
                             m_rcWorld.top, m_rcWorld.right, m_rcWorld.bottom);
}
