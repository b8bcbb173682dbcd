/*
 * Holds the attributes of a single line and converts them between exchange pens, legacy numbered
 * styles and archives. The pen style decides which extra data counts: the dash list for custom
 * dashes, or the owned complex style. Dash lists pass through CompleteDashes whether they are set
 * or loaded. The legacy getters differ in effect: GetLegacyStyle may add an entry to the global
 * line-style table, while GetLegacyData searches a table of its own.
 */
#include <plvc/LibraryState.h>
#include <plvc/LineData.h>
#include <plvc/LineStyleTable.h>

#include "LocalUtil.h"

#include <plotix_legacy/LineType.h>
#include <vtexchange/TrPen.h>

#include <algorithm>
#include <cmath>

namespace plvc {

namespace {

// Makes a list of three or more entries even by repeating the last, so dashes and gaps pair up:
// {4, 2, 1} becomes {4, 2, 1, 1}. An empty list or a single entry stays as it is.
void CompleteDashes(std::vector<float>& dashes)
{
    if (dashes.size() >= 3 && dashes.size() % 2 == 1) dashes.push_back(dashes.back());
}

// A double cut toward zero into 16 bits, as a 32-bit integer narrowed.
std::int16_t TruncateTo16(double v)
{
    // NaN would pass through the clamp, and converting it to an integer is undefined, so it is
    // caught first. The clamp does the same job for values outside 32 bits.
    if (std::isnan(v)) return 0;
    v = std::clamp(std::trunc(v), -2147483648.0, 2147483647.0);
    // The narrowing keeps the low 16 bits and does not saturate: 40000.7 is cut to 40000 and comes
    // out as -25536.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(v));
}

// Bytes are archived as signed 32-bit values, so 255 is written as -1. Loading masks with 0xFF and
// gets 255 back.
std::int32_t SignExtend(std::uint8_t v) { return static_cast<std::int8_t>(v); }

}  // namespace

// Archive reads take a 32-bit count, so large requests go in pieces of at most 1 GiB. A short
// piece ends the loop, and the returned total is then below count.
std::size_t IPlotixSerialize::Read(void* buffer, std::size_t count)
{
    std::size_t done = 0;
    auto* out = static_cast<BYTE*>(buffer);
    while (done < count) {
        UINT chunk = static_cast<UINT>(std::min<std::size_t>(count - done, 0x40000000u));
        UINT got = m_ar->Read(out + done, chunk);
        done += got;
        if (got < chunk) break;
    }
    return done;
}

void IPlotixSerialize::Write(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        UINT chunk = static_cast<UINT>(std::min<std::size_t>(count, 0x40000000u));
        m_ar->Write(in, chunk);
        in += chunk;
        count -= chunk;
    }
}

// Turns a failed style into an archive exception, so callers in CLineData and LINEITEM have no
// result to check.
void SerializeComplexStyle(CArchive& ar, vtd::CXLineStyle& style)
{
    IPlotixSerialize adapter(&ar);
    if (!style.Serialize(adapter)) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
}

CLineData::CLineData() = default;

// Members take their defaults first and are then assigned. The owned style pointer cannot be
// copied member by member, which rules out a generated copy.
CLineData::CLineData(const CLineData& other) { *this = other; }

CLineData::CLineData(const vtio::TrPen& pen)
{
    m_color = pen.color;
    // The width changes sign on the way in: a pen width of 2 is stored as -2.
    m_width = -pen.width;
    switch (pen.kind) {
    case 0:
    case 1: m_style = vtd::PenStyleSolid; break;
    case 2: m_style = vtd::PenStyleNull; break;
    case 3:
        m_style = vtd::PenStyleCustomDash;
        SetDashLen(pen.dashes);
        break;
    case 4:
        m_style = vtd::PenStyleComplex;
        // Builds a temporary style from the pen, which the setter copies, so the line owns its
        // style independently of the pen.
        SetCXLineStyle(vtd::CXLineStyle(pen.complexStyle));
        break;
    default: InternalError(u"LineData", 93);
    }
    // Zero stays zero and other caps move up by 4, so pen cap 1 becomes 5. GetLegacyData writes
    // caps above 4 as 0, so these have no legacy form.
    m_startCap = static_cast<LineCapStyle>(pen.startCap == 0 ? 0 : static_cast<std::uint8_t>(pen.startCap) + 4);
    m_endCap = static_cast<LineCapStyle>(pen.endCap == 0 ? 0 : static_cast<std::uint8_t>(pen.endCap) + 4);
    m_dashCap = static_cast<vtd::DashCap>(static_cast<std::uint8_t>(pen.dashCap));
    m_lineJoin = static_cast<vtd::LineJoin>(static_cast<std::uint8_t>(pen.join));
}

CLineData::CLineData(const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const LINEITEM& item)
{
    // A COLORREF carries no alpha, so the line is made fully opaque.
    m_color = shr::Color4b(bundle.color, 255);
    m_startCap = static_cast<LineCapStyle>(endStyle.start);
    m_endCap = static_cast<LineCapStyle>(endStyle.end);
    m_capScale = endStyle.capScale;
    m_width = bundle.width;
    SetLineData(bundle.style, item);
}

CLineData::~CLineData() = default;

CLineData& CLineData::operator=(const CLineData& other)
{
    if (this == &other) return *this;
    m_style = other.m_style;
    m_color = other.m_color;
    m_width = other.m_width;
    m_startCap = other.m_startCap;
    m_endCap = other.m_endCap;
    m_capScale = other.m_capScale;
    m_dashCap = other.m_dashCap;
    m_lineJoin = other.m_lineJoin;
    m_dashLen = other.m_dashLen;
    // The complex style is cloned, so changing one line later cannot alter the other.
    if (other.m_style == vtd::PenStyleComplex) {
        if (other.m_pCXLineStyle)
            m_pCXLineStyle = std::make_unique<vtd::CXLineStyle>(*other.m_pCXLineStyle);
        else
            m_pCXLineStyle.reset();
    }
    return *this;
}

bool CLineData::operator==(const CLineData& other) const
{
    if (m_style != other.m_style || m_color != other.m_color || m_width != other.m_width ||
        m_startCap != other.m_startCap || m_endCap != other.m_endCap || m_capScale != other.m_capScale ||
        m_dashCap != other.m_dashCap || m_lineJoin != other.m_lineJoin || m_dashLen.size() != other.m_dashLen.size())
        return false;
    // Dash lengths are compared exactly, without tolerance. The sizes were matched above, so
    // indexing the other list stays in range.
    for (std::size_t i = 0; i < m_dashLen.size(); ++i)
        if (!(m_dashLen[i] == other.m_dashLen[i])) return false;
    // Two lines without a complex style are equal here; if just one has a style they differ.
    if (!m_pCXLineStyle || !other.m_pCXLineStyle) return !m_pCXLineStyle && !other.m_pCXLineStyle;
    return *m_pCXLineStyle == *other.m_pCXLineStyle;
}

// Both branches must keep the same fields in the same order and widths, since nothing in the
// stream names them. The complex style comes last and is present only if the stored pen style says
// so.
void CLineData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(2) << static_cast<std::uint32_t>(m_style) << m_color.GetARGB() << m_width
           << SignExtend(m_startCap) << SignExtend(m_endCap) << m_capScale << SignExtend(m_dashCap)
           << SignExtend(m_lineJoin) << static_cast<std::int32_t>(m_dashLen.size());
        for (float d : m_dashLen) ar << d;
        if (m_style == vtd::PenStyleComplex) {
            // A complex line without its style stores an empty one.
            vtd::CXLineStyle empty;
            SerializeComplexStyle(ar, m_pCXLineStyle ? *m_pCXLineStyle : empty);
        }
        m_version = 2;
        return;
    }
    BYTE version = 0;
    std::uint32_t style = 0, argb = 0;
    std::int32_t startCap = 0, endCap = 0, dashCap = 0, join = 0, count = 0;
    ar >> version >> style >> argb >> m_width >> startCap >> endCap >> m_capScale >> dashCap >> join >> count;
    m_version = 2;
    m_style = static_cast<vtd::PenStyle>(style);
    m_color.SetARGB(argb);
    m_startCap = static_cast<LineCapStyle>(startCap & 0xFF);
    m_endCap = static_cast<LineCapStyle>(endCap & 0xFF);
    m_dashCap = static_cast<vtd::DashCap>(dashCap & 0xFF);
    m_lineJoin = static_cast<vtd::LineJoin>(join & 0xFF);
    // A negative count would turn into a huge size in the cast below. The archive is then asked
    // for the floats before memory is reserved, so 3 dashes ask for 3 * 4 bytes.
    if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    ar.EnsureAvailable(static_cast<ULONGLONG>(count), sizeof(float));
    std::vector<float> dashes(static_cast<std::size_t>(count));
    for (float& d : dashes) ar >> d;
    CompleteDashes(dashes);
    m_dashLen = std::move(dashes);
    if (m_style == vtd::PenStyleComplex) {
        // Loaded into a local object first, so an exception leaves the previous style pointer in
        // place. The plain fields have already been replaced by then.
        auto cls = std::make_unique<vtd::CXLineStyle>();
        SerializeComplexStyle(ar, *cls);
        m_pCXLineStyle = std::move(cls);
    }
}

void CLineData::SetDashLen(std::vector<float> dashes)
{
    CompleteDashes(dashes);
    m_dashLen = std::move(dashes);
}

void CLineData::SetCXLineStyle(const vtd::CXLineStyle& style) { m_pCXLineStyle = std::make_unique<vtd::CXLineStyle>(style); }

// Maps solid to 0, null to 5, a dashed line to 1000 plus its table index and a complex one to 5000
// plus its id. Although const, it can insert a new entry into the global table.
std::int16_t CLineData::GetLegacyStyle() const
{
    switch (m_style) {
    case vtd::PenStyleCustomDash: {
        LINEITEM item;
        item.m_numDash = static_cast<std::int16_t>(std::min<std::size_t>(m_dashLen.size(), LINEITEM::kMaxDashes));
        // Fractions are cut, so 12.7 and 12.2 both search as 12 and share one table entry. Dashes
        // beyond kMaxDashes are dropped.
        for (int i = 0; i < item.m_numDash; ++i) item.m_dash[i] = TruncateTo16(m_dashLen[i]);
        CLineStyleTable* table = GetGlobalLineStyleTable();
        int found = table->Find(item, 2, 0);
        if (found < 0) {
            item.RegisterStyle(true);
            // Registering does not report where the item went, so the index is searched again.
            // Index 3 gives style 1003; if the search still fails the line counts as solid.
            found = table->Find(item, 2, 0);
            if (found < 0) return 0;
        }
        return static_cast<std::int16_t>(1000 + found);
    }
    case vtd::PenStyleComplex: {
        if (!m_pCXLineStyle || m_pCXLineStyle->GetName().empty()) return 5000;
        int id = vtd::SystemCXLineStyles::Instance().MapNameToLegacyId(m_pCXLineStyle->GetName());
        return static_cast<std::int16_t>(5000 + id);
    }
    case vtd::PenStyleNull: return 5;
    case vtd::PenStyleSolid: return 0;
    default: return -1;
    }
}

void CLineData::GetLegacyData(LINEBUNDLE& bundle, LINEITEM& item, LINEENDSTYLE& endStyle) const
{
    const int logPerInch = GetLibraryState().logPerInch;
    bundle.color = m_color.GetCOLORREF();
    // Converts logical units to thousandths of an inch: width 24 at 1200 units per inch gives 20.
    // A zero resolution gives 0 instead of dividing by it.
    bundle.width = logPerInch != 0 ? TruncateTo16(m_width * 1000.0 / logPerInch) : 0;
    bundle.reserved = 0;
    endStyle.start = m_startCap <= 4 ? m_startCap : 0;
    endStyle.end = m_endCap <= 4 ? m_endCap : 0;
    endStyle.capScale = m_capScale;
    if (m_style == vtd::PenStyleCustomDash) {
        // Searches a freshly imported table, so entries added to the global one at run time do not
        // match and nothing is registered here.
        CLineStyleTable local;
        local.Import(nullptr);
        item.EmptyObject();
        item.m_numDash = static_cast<std::int16_t>(std::min<std::size_t>(m_dashLen.size(), LINEITEM::kMaxDashes));
        for (int i = 0; i < item.m_numDash; ++i)
            item.m_dash[i] = TruncateTo16(static_cast<float>(logPerInch) * m_dashLen[i] / 1000.0f);
        int found = local.Find(item, 2, 0);
        // Without a match the style is 0, but item still carries the dash values.
        bundle.style = static_cast<std::int16_t>(found >= 0 ? 1000 + found : 0);
    } else {
        // Other kinds leave item as the caller passed it, and a complex line is reported as 0 like
        // a solid one.
        bundle.style = m_style == vtd::PenStyleNull ? 5 : 0;
    }
}

// Dashes that belong to the legacy number itself take precedence; those of item are used only when
// the conversion supplies none.
void CLineData::SetLineData(int legacyStyle, const LINEITEM& item)
{
    auto [style, dashes] = plotix::legacy::ConvertLineType(legacyStyle);
    m_style = style;
    if (style == vtd::PenStyleComplex) {
        if (item.GetCLSPtr())
            m_pCXLineStyle = std::make_unique<vtd::CXLineStyle>(*item.GetCLSPtr());
        else
            m_pCXLineStyle.reset();
        return;
    }
    if (!dashes.empty()) {
        SetDashLen(std::move(dashes));
        return;
    }
    // The clamp keeps the copied range inside the item's fixed dash array.
    int count = std::clamp(item.GetNumDash(), 0, LINEITEM::kMaxDashes);
    if (count == 0) return;
    std::vector<float> fromItem(item.GetDashPtr(), item.GetDashPtr() + count);
    SetDashLen(std::move(fromItem));
}

// Sets colour, width and style only; caps, cap scale and join keep their values.
void CLineData::SetLineData(const LINEBUNDLE& bundle, const LINEITEM& item)
{
    m_color = shr::Color4b(bundle.color, 255);
    m_width = bundle.width;
    SetLineData(bundle.style, item);
}

}  // namespace plvc
