// The conversion of transfer objects: shapes into drawable objects of the
// received list, pens, brushes and fonts into the current attributes,
// layer marks into layers, coordinate systems and images through their own
// parts, and attribute catalogs into data fields once the route succeeded.
#include "Import.h"

#include "ExportParams.h"
#include "ImportImage.h"
#include "IoModule.h"

#include "doc/DocLayerList.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"

#include "objects/AttrConvert.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawText.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 180.0 / M_PI;

// Compares the exact type id, so an object of a class derived from T does not match.
// DispatchTransferObject uses IsKindOf where derived classes have to be accepted too.
template <class T>
bool Is(const vtio::TrBase& o)
{
    return o.GetTypeId() == T::GetClassTypeId();
}

// Text for the multi-line text format: "\", "{" and "}" take a "\" in front.
CString EscapeMathText(const CString& text)
{
    // Each special character grows into two: "a{b}" becomes "a\{b\}". Without this, braces and
    // backslashes in the file's text would be read as formatting when the text is drawn.
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\' || c == u'{' || c == u'}') out += u'\\';
        out += c;
    }
    return out;
}

}  // namespace

// Turns a false result into an abort exception, so a handler returns false only for what must end
// the whole import. Objects that can merely be left out have to return true.
void CImport::ReceiveObject(vtio::TrBase& object)
{
    if (!HandleObject(object)) shr::ThrowAbortException(u"Plotix", 0);
}

// Counts the object whether or not its conversion succeeded, and passes on the result of the
// conversion alone. With the mask 255 the gauge is touched at objects 256, 512, 768 and so on.
bool CImport::HandleObject(vtio::TrBase& object)
{
    const bool goOn = DispatchTransferObject(object);
    // The base gauge cannot be cancelled: the check never stops the import.
    // It lets the window catch up every few hundred objects.
    if ((++m_HandledObjects & 255) == 0) ProgressIndeterminate();
    return goOn;
}

// Chooses the handler by the object's type; the type test before each static_cast is what makes
// the cast valid. Pens, brushes and fonts change the current attributes, which later shapes and
// texts pick up, so objects must arrive in file order. An unknown type is logged and skipped with
// true, while a grid ends the import with false.
bool CImport::DispatchTransferObject(vtio::TrBase& o)
{
    if (Is<vtio::TrInitGraphicsImp>(o)) return true;
    if (o.IsKindOf<vtio::TrCRS>()) return ImportCRS(static_cast<const vtio::TrCRS&>(o));
    if (Is<vtio::TrPen>(o)) return ImportPen(static_cast<const vtio::TrPen&>(o));
    if (Is<vtio::TrBrush>(o)) return ImportBrush(static_cast<const vtio::TrBrush&>(o));
    if (Is<vtio::TrRectangle>(o)) return ImportRectangle(static_cast<vtio::TrRectangle&>(o));
    if (Is<vtio::TrEllipse>(o)) return ImportEllipse(static_cast<vtio::TrEllipse&>(o));
    if (Is<vtio::TrPolyline>(o)) return ImportPolyline(static_cast<vtio::TrPolyline&>(o));
    if (Is<vtio::TrPolygon>(o)) return ImportPolygon(static_cast<vtio::TrPolygon&>(o));
    if (Is<vtio::TrFont>(o)) return ImportFont(static_cast<const vtio::TrFont&>(o));
    if (Is<vtio::TrText>(o)) return ImportText(static_cast<const vtio::TrText&>(o));
    if (Is<vtio::TrMarkerSet>(o)) return ImportMarkerSet(static_cast<vtio::TrMarkerSet&>(o));
    if (Is<vtio::TrImage>(o)) return ImportImage(static_cast<vtio::TrImage&>(o));
    if (Is<vtio::TrNamedIds>(o)) return ImportNamedIds(static_cast<const vtio::TrNamedIds&>(o));
    if (Is<vtio::TrLayer>(o)) return ImportLayer(static_cast<const vtio::TrLayer&>(o));
    // Lattices are tested by kind, so derived lattice classes are refused here as well instead of
    // falling through to the warning for unknown objects.
    if (o.IsKindOf<vtio::TrLattice>() || Is<vtio::TrLatticeScan>(o)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(u"Plotix does not import grids via vtio this way...", kIoModule,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    shr::g_Logger.SendVA(shr::LOG_WARNING, u"Unknown object returned from VTIO: %s", CString::FromUtf8(o.GetClassName()));
    return true;
}

void CImport::GrowBounds(const DPoint2* pts, int count)
{
    for (int i = 0; i < count; ++i) m_ImportBounds.AccumulatePoint(pts[i]);
}

// Two opposite corners are enough to extend the bounds by an upright rectangle.
void CImport::GrowBounds(const DRect& r)
{
    DPoint2 c[2] = {DPoint2(r.left, r.top), DPoint2(r.right, r.bottom)};
    GrowBounds(c, 2);
}

// A text covers more than its anchor point, so its bounds are recalculated first and their
// rectangle is used. Other objects contribute their real points directly.
void CImport::GrowBounds(CDrawObject& obj)
{
    if (dynamic_cast<CDrawText*>(&obj)) {
        obj.RecalcBounds();
        const CRect b = obj.GetBounds();
        GrowBounds(DRect(b.left, b.top, b.right, b.bottom));
    } else {
        GrowBounds(obj.GetRealPoints(), obj.GetPointCount());
    }
}

// Lists a new shape together with its attributes, which ApplyNamedIds later writes into data
// fields. The attributes are handed over by move, so the source's attributes must not be relied on
// after this call. A shape drawn while the current pen has a page width is also noted in
// m_PaperWidths.
void CImport::AddShape(CDrawObject* obj, vtio::TrBase& source)
{
    m_ReceivedObjects.AddTail(obj);
    m_AttributeMap.emplace_back(obj, std::move(source.GetAttributes()));
    if (m_bCurWidthOnPaper) m_PaperWidths.insert(obj);
}

// Entries are blanked, not erased, because m_GroundHeights and the catalogs refer to positions in
// m_AttributeMap. Erasing one would shift the later entries under those indices. Code that walks
// the map therefore has to skip null objects.
void CImport::DropAttributeEntries(bool selectedOnly)
{
    for (auto& entry : m_AttributeMap)
        if (entry.first && (!selectedOnly || entry.first->IsSelected())) entry = {nullptr, shr::CParamList()};
}

// Sets the line attributes for the shapes that follow. The general conversion runs first, and a
// page or ground width then replaces the width it set; a pen with neither flag keeps the converted
// one.
bool CImport::ImportPen(const vtio::TrPen& pen)
{
    const plvc::CLineData data(pen);
    m_CurLine.FromLineData(data);
    // A width on the page (points) is that width in the page's logical
    // units, which the lines drawn with it keep (AddShape).
    m_bCurWidthOnPaper = pen.widthOnPaper;
    if (pen.widthOnPaper) {
        // There are 72 points to an inch: at 100 logical units per inch, a 36 point pen gives 36 /
        // 72 * 100 = 50 units. The result is held between 0 and kMaxWidth, and a value that is not
        // finite gives 0.
        const double logical = pen.width / 72.0 * m_pDoc->GetLogPerInch();
        m_CurLine.m_width = std::isfinite(logical) ? static_cast<LONG>(std::clamp(std::round(logical), 0.0, double(CLineAttr::kMaxWidth))) : 0;
    } else if (pen.widthOnGround) {
        // A width on the ground is scaled with the map when the objects
        // move into the project, which takes a negative width as
        // ten-thousandths of the map's unit (CDrawObject::ScaleForImport).
        const double tenThousandths = pen.width * 10000.0;
        m_CurLine.m_width = std::isfinite(tenThousandths)
                                ? -static_cast<LONG>(std::clamp(std::round(tenThousandths), 0.0, 1e9))
                                : 0;
    }
    return true;
}

bool CImport::ImportBrush(const vtio::TrBrush& brush)
{
    const plvc::CFillData data(brush);
    m_CurFill.FromFillData(data);
    return true;
}

// Builds a polygon of one ring. Normalizing first puts the box's corners in order, and the fifth
// point repeats the first to close the ring.
bool CImport::ImportRectangle(vtio::TrRectangle& rect)
{
    shr::Box2d b = rect.box;
    b.Normalize();
    const DPoint2 ring[5] = {{b.x0, b.y1}, {b.x1, b.y1}, {b.x1, b.y0}, {b.x0, b.y0}, {b.x0, b.y1}};
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    CDrawPolygon* obj = CDrawPolygon::CDrawPolygonFromArrays(ring, ring, 5, m_CurLine, m_CurFill, layer, 1, nullptr);
    GrowBounds(ring, 5);
    AddShape(obj, rect);
    return true;
}

bool CImport::ImportEllipse(vtio::TrEllipse& ellipse)
{
    shr::Box2d b = ellipse.box;
    b.Normalize();
    const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2, r = b.Width() / 2;
    // The outline is made of points one degree apart, so the drawn object is an ordinary polygon.
    // The import bounds are taken from the box itself, not from these points.
    const double step = M_PI / 180.0;
    CArray<DPoint2> pts;
    for (double a = 0.0; a <= 2 * M_PI; a += step) pts.Add(DPoint2(cx + r * std::cos(a), cy + r * std::sin(a)));
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    CDrawPolygon* obj = CDrawPolygon::CDrawPolygonSameCoords(&pts, m_CurLine, m_CurFill, layer, 1, nullptr);
    GrowBounds(DRect(b.x0, b.y1, b.x1, b.y0));
    AddShape(obj, ellipse);
    return true;
}

bool CImport::ImportPolyline(vtio::TrPolyline& line)
{
    // An empty line is skipped without a message, and the import goes on.
    if (line.points.empty()) return true;
    if (line.points.size() < 2) {
        // A line needs two points; one alone is left out like an empty one.
        shr::g_Logger.Send(shr::LOG_WARNING, u"IMPORT: Ignoring polyline with a single point.");
        return true;
    }
    const DPoint2* pts = plotix_geom::Vec2dToDPoint2Const(line.points.data());
    const int n = static_cast<int>(line.points.size());
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    CDrawPolyline* obj = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, n, m_CurLine, layer);
    GrowBounds(pts, n);
    AddShape(obj, line);
    return true;
}

// Tells two kinds of bad input apart: too many rings or points report an error and end the import,
// while too few points or ring sizes that do not add up only drop this polygon. The limits are
// checked before the counts are narrowed to int.
bool CImport::ImportPolygon(vtio::TrPolygon& polygon)
{
    if (polygon.ringSizes.size() > kMaxPolygonRings) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_TOO_MANY_POLYGONS), kIoModule,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    // Summed in 64 bits because the ring sizes are 32-bit values: two rings of 3,000,000,000
    // points give 6,000,000,000, which the limit below catches, where a 32-bit sum would wrap to a
    // smaller number.
    std::uint64_t total = 0;
    if (polygon.ringSizes.empty())
        total = polygon.points.size();
    else
        for (std::uint32_t size : polygon.ringSizes) total += size;
    if (total < 3) return true;
    if (total > kMaxPolygonPoints) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_TOO_MANY_POINTS), kIoModule,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    // Ring sizes 4 and 5 with only 8 points add up to 9, and building the polygon would read past
    // the end of the points.
    if (total != polygon.points.size()) {
        shr::g_Logger.Send(shr::LOG_WARNING, u"IMPORT: Ignoring polygon whose ring sizes do not match its points.");
        return true;
    }
    const DPoint2* pts = plotix_geom::Vec2dToDPoint2Const(polygon.points.data());
    const int n = static_cast<int>(total);
    std::vector<int> sizes;
    // Sizes are passed on only for two or more rings. A polygon with none or one is built as a
    // single ring of all points, with a null size array.
    if (polygon.ringSizes.size() >= 2) sizes.assign(polygon.ringSizes.begin(), polygon.ringSizes.end());
    const int rings = sizes.empty() ? 1 : static_cast<int>(sizes.size());
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    CDrawPolygon* obj = CDrawPolygon::CDrawPolygonFromArrays(pts, pts, n, m_CurLine, m_CurFill, layer, rings,
                                                             sizes.empty() ? nullptr : sizes.data());
    GrowBounds(pts, n);
    AddShape(obj, polygon);
    return true;
}

// Stores the font for the texts that follow. The size on the ground is kept apart in
// m_CurGroundHeight, where 0 means that the size is not a ground size.
bool CImport::ImportFont(const vtio::TrFont& font)
{
    // Weights at or above WEIGHT_BOLD count as bold, so heavier weights do too.
    m_CurText.SetBold((font.style & vtio::TrFont::WEIGHT_MASK) >= vtio::TrFont::WEIGHT_BOLD);
    m_CurText.SetItalic((font.style & vtio::TrFont::ITALIC) != 0);
    m_CurText.SetUnderline((font.style & vtio::TrFont::UNDERLINE) != 0);
    m_CurText.SetStrikeout((font.style & vtio::TrFont::STRIKEOUT) != 0);
    m_CurText.m_size = static_cast<float>(font.size);
    m_CurGroundHeight = font.sizeOnGround ? font.size : 0.0;
    m_CurText.m_color = shr::Color4b(m_CurFill.m_fgColor, 255);
    m_CurText.m_backColor = font.background;
    m_CurText.m_face = font.face.IsEmpty() ? CString(u"Arial") : CString(font.face);
    return true;
}

// Makes a text object from the current font and fill colour, with the alignment, rotation and
// scale of the text itself. It adds to the lists directly instead of through AddShape, so texts
// are not entered in m_PaperWidths.
bool CImport::ImportText(const vtio::TrText& text)
{
    if (text.text.IsEmpty()) {
        shr::g_Logger.Send(shr::LOG_INFO, u"IMPORT: Ignoring empty text object.");
        return true;
    }
    // Works on a copy, so that this text's alignment does not carry over to the next one. The
    // colour is taken from the fill again because a brush may have arrived after the font.
    CTextAttr attr = m_CurText;
    attr.m_color = shr::Color4b(m_CurFill.m_fgColor, 255);
    const DPoint2 position(text.position.x, text.position.y);

    // The alignment from the file; an unknown part keeps the current one.
    static const LONG horizontal[3] = {CTextAttr::ALIGN_LEFT, CTextAttr::ALIGN_CENTER, CTextAttr::ALIGN_RIGHT};
    static const LONG vertical[4] = {CTextAttr::ALIGN_TOP, CTextAttr::ALIGN_BASELINE, CTextAttr::ALIGN_BOTTOM,
                                     CTextAttr::ALIGN_VCENTER};
    // The alignment holds the horizontal part in the second byte and the vertical part in the
    // lowest. Splitting it lets each part be replaced or kept independently.
    LONG h = attr.m_align & 0xFF00, v = attr.m_align & 0xFF;
    if (text.hAlign >= 0 && text.hAlign <= 2)
        h = horizontal[text.hAlign];
    else
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Unknown text horizontal alignment (%d), ignoring.", text.hAlign);
    if (text.vAlign >= 0 && text.vAlign <= 3)
        v = vertical[text.vAlign];
    else
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Unknown text vertical alignment (%d), ignoring.", text.vAlign);
    attr.m_align = h | v;

    const CString escaped = EscapeMathText(text.text);
    double radians = 0.0, scale = 1.0;
    text.GetRotationAndScale(radians, scale);
    // A bad value in either one resets both, leaving the text unrotated at scale 1.
    if (!std::isfinite(radians) || !std::isfinite(scale) || scale <= 0.0) radians = 0.0, scale = 1.0;
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    auto* obj = new CDrawText(position, position, attr, radians * kDegreesPerRadian, layer, escaped, scale);
    // The size of the map before the entry is added is the index that entry gets, so this must
    // stay ahead of the emplace_back below. With 12 entries present, the height is noted for index
    // 12.
    if (m_CurGroundHeight > 0) m_GroundHeights.emplace_back(m_AttributeMap.size(), m_CurGroundHeight);
    m_ReceivedObjects.AddTail(obj);
    m_AttributeMap.emplace_back(obj, text.GetAttributes());
    GrowBounds(*obj);
    return true;
}

// Makes one marker object per position, all with the same look. Each gets its own copy of the
// set's attributes, so every point carries its data.
bool CImport::ImportMarkerSet(vtio::TrMarkerSet& set)
{
    CMarkerData data(m_pDoc->GetDefaultMarkerAttr());
    // Without a positive size, the document's default marker is kept and only filled with its line
    // colour.
    if (set.size <= 0.0) {
        data.SetFillColor(data.GetLineColor());
    } else {
        // Symbol numbers count from 1 and marker codes from 0, so symbol 1 becomes code 0. Without
        // a symbol, the set's own face and character are used.
        if (set.symbol > 0) {
            data.SetCode(set.symbol - 1);
        } else {
            data.SetFace(set.face);
            data.SetCode(set.character);
        }
        data.SetSize(-set.size);
        // An alpha of 0 stands for no fill when the pattern index is 0, and likewise below for no
        // outline when the line style is invisible; the colour values themselves are kept.
        data.SetFillColor(shr::Color4b(m_CurFill.m_fgColor, m_CurFill.m_patternIndex == 0 ? 0 : 255));
        const shr::Color4b line = m_CurLine.GetColor4b();
        data.SetLineColor(m_CurLine.m_style == CLineAttr::STYLE_INVISIBLE ? shr::Color4b(line.r, line.g, line.b, 0) : line);
    }
    CMarkerAttr attr;
    attr.FromMarkerData(data);
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    const shr::CParamList attributes = set.GetAttributes();
    for (const shr::Vec2d& p : set.positions) {
        const DPoint2 pt(p.x, p.y);
        auto* obj = new CDrawMarker(pt, pt, attr, layer);
        m_ReceivedObjects.AddTail(obj);
        m_AttributeMap.emplace_back(obj, attributes);
        GrowBounds(&pt, 1);
    }
    return true;
}

// The image joins the received objects and the bounds but gets no entry in m_AttributeMap, so no
// data fields are assigned to it.
bool CImport::ImportImage(vtio::TrImage& image)
{
    CBitmapBackdrop* bmp = TrImageToBitmap(*m_pDoc, image);
    m_ReceivedObjects.AddTail(bmp);
    GrowBounds(*bmp->GetWorldExtentsPtr());
    return true;
}

// Only collects the catalog; ApplyNamedIds merges it into the document's fields. A catalog that
// arrives inside a file layer also records that layer's first position in the attribute map, so it
// can be left out if the layer's objects are dropped.
bool CImport::ImportNamedIds(const vtio::TrNamedIds& ids)
{
    if (ids.names.empty())
        shr::g_Logger.Send(shr::LOG_INFO, u"TrNamedIds empty catalog.");
    else if (m_bInFileLayer)
        m_NamedIds.push_back({ids, true, m_LayerFirstEntry});
    else
        m_NamedIds.push_back({ids});
    return true;
}

// Keeps a stack of the layers to return to. With layer 3 current, a mark for layer 5 pushes 3 and
// one nested in it for layer 7 pushes 5; the two end marks then bring back 5 and 3. Only the
// outermost pair begins and ends a file layer.
bool CImport::ImportLayer(const vtio::TrLayer& mark)
{
    Passert(m_pUndo);
    const CString name = mark.name.IsEmpty() ? CString(u"Imported") : CString(mark.name);
    switch (mark.event) {
    case vtio::TrLayer::BEGIN: {
        shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Begin layer: %s", CString(mark.name));
        // The layer's objects go to the project's layer of its name; the
        // layer that was current takes the objects again once it ends. A
        // mark within a file's layer (a drawing's own layers among the
        // entities) only chooses the layer.
        const BYTE outer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
        const std::shared_ptr<CLayer> layer = FindOrCreateLayer(*m_pDoc, name, true, false, m_pUndo);
        // Failing here leaves the stack and the current layer as they were, since both change only
        // after a layer was found.
        if (!layer) {
            shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Could not find (or create) layer: %s", name);
            return false;
        }
        SetCurrentLayer(*m_pDoc, layer->GetID());
        m_OpenLayers.push_back(outer);
        if (m_OpenLayers.size() == 1) BeginFileLayer();
        break;
    }
    case vtio::TrLayer::END:
        shr::g_Logger.SendVA(shr::LOG_DETAIL, u"  End layer: %s", name);
        // An end mark without a matching begin is ignored, as there is no layer to return to.
        if (m_OpenLayers.empty()) break;
        SetCurrentLayer(*m_pDoc, m_OpenLayers.back());
        m_OpenLayers.pop_back();
        if (m_OpenLayers.empty()) EndFileLayer(name);
        break;
    default: shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Unknown layer action %d for layer: %s", mark.event, name); break;
    }
    return true;
}

// Merges all catalogs before assigning any attributes, so that the fields exist when the values
// are stored. Blanked entries are skipped.
bool CImport::ApplyNamedIds()
{
    for (const Catalog& catalog : m_NamedIds) {
        // The fields of a layer left out whole stay out of the project.
        const std::size_t last = std::min(catalog.last, m_AttributeMap.size());
        // A catalog outside a file layer is always merged. One of a layer needs at least one entry
        // left in its range from first up to, but not including, last; the range is cut to the
        // size of the map.
        bool kept = !catalog.ofLayer;
        for (std::size_t i = catalog.first; i < last && !kept; ++i) kept = m_AttributeMap[i].first != nullptr;
        if (kept) MergeNamedIdCatalog(catalog.ids);
    }
    for (auto& [obj, attributes] : m_AttributeMap)
        if (obj) AssignDataAttributes(*obj, attributes);
    return true;
}

// Rebuilds m_FieldNames, whose positions AssignDataAttributes uses as attribute slots. With
// document fields "ID" and "Name" and a catalog of "Name" and "Depth", the list becomes ID, Name,
// Depth, and "Depth" gets slot 2.
void CImport::MergeNamedIdCatalog(const vtio::TrNamedIds& catalog)
{
    CDataListManager& fields = m_pDoc->m_DataListMgr;
    // The cached lookup holds positions in the old list, so it has to be rebuilt after this.
    m_FieldLookupValid = false;
    m_FieldNames.clear();
    for (int i = 0; i < fields.GetFieldCount(); ++i) m_FieldNames.push_back({fields.GetFieldName(i), CString()});
    CStringList names;
    std::vector<int> types;
    for (std::size_t i = 0; i < catalog.names.size(); ++i) {
        names.AddTail(catalog.names[i]);
        types.push_back(ExportTypeOfKind(catalog.TypeOf(i)));
    }
    fields.MergeImportFields(names, false, *m_pDoc, m_pUndo, types);
    // Names already in the list are not added again, including names repeated within the catalog.
    for (const shr::GString& n : catalog.names) {
        bool known = false;
        for (const CDataAttImportMatch& m : m_FieldNames) known = known || m.m_strPlotixField == n;
        if (!known) m_FieldNames.push_back({n, CString()});
    }
}

// Stores an object's values in the slots of the fields with the same name. Empty values and names
// without a field are passed over, and slots beyond the object's attribute count are not written.
void CImport::AssignDataAttributes(CDrawObject& obj, const shr::CParamList& attributes)
{
    if (attributes.IsEmpty()) return;
    // The fields each name feeds, and the "primary" fields, once per catalog.
    if (!m_FieldLookupValid) {
        m_FieldsByName.clear();
        m_PrimaryFields.clear();
        for (std::size_t i = 0; i < m_FieldNames.size(); ++i) {
            const CString& field = m_FieldNames[i].m_strPlotixField;
            if (field.IsEmpty()) continue;
            // A name that occurs more than once in the list keeps all its positions, and its value
            // is stored in each.
            m_FieldsByName[field].push_back(static_cast<int>(i));
            CString lower = field;
            if (lower.MakeLower() == u"primary") m_PrimaryFields.push_back(static_cast<int>(i));
        }
        m_FieldLookupValid = true;
    }
    // A text is made without slots for the fields: it gets them as shapes do.
    const int fieldCount = m_pDoc->m_DataListMgr.GetFieldCount();
    if (obj.GetAttribCount() < fieldCount) obj.SetAttributeCount(fieldCount, nullptr);
    // The Z level, as the key "ZLEVEL" or as File Export names its column
    // ("ZLevel"): it goes to the "primary" fields and the Z-level field, so
    // that a drawing's own export grids again.
    const shr::GString* zlevel = nullptr;
    for (const auto& [name, value] : attributes.GetEntries())
        if (CString(name).CompareNoCase(u"ZLEVEL") == 0) {
            zlevel = &value;
            break;
        }
    // An empty Z level does not displace the values of the primary fields; they are then filled by
    // name like others.
    const bool zlevelToPrimary = zlevel && !zlevel->IsEmpty();
    const int zlevelField = m_pDoc->m_DataListMgr.GetZLevelField();
    auto isPrimary = [this, zlevelField](int i) {
        return i == zlevelField || std::find(m_PrimaryFields.begin(), m_PrimaryFields.end(), i) != m_PrimaryFields.end();
    };
    for (const auto& [name, value] : attributes.GetEntries()) {
        if (value.IsEmpty()) continue;
        const auto it = m_FieldsByName.find(name);
        if (it == m_FieldsByName.end()) continue;
        // Primary and Z-level slots are held back here when there is a Z level, because they
        // receive it below. With attributes "Primary" = 7 and "ZLEVEL" = 50, the primary field
        // ends up with 50.
        for (int i : it->second)
            if (i < obj.GetAttribCount() && !(zlevelToPrimary && isPrimary(i))) obj.StoreAttribute(i, value);
    }
    if (zlevelToPrimary) {
        for (int i : m_PrimaryFields)
            if (i < obj.GetAttribCount()) obj.StoreAttribute(i, *zlevel);
        // The Z-level field index can be negative, so it is checked before the store.
        if (zlevelField >= 0 && zlevelField < obj.GetAttribCount()) obj.StoreAttribute(zlevelField, *zlevel);
    }
}
