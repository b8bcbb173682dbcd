/*
 * Implements a GDI-style drawing layer on top of Qt. A process-wide table owns one record per live
 * handle, and the free functions, the CGdiObject family and CDC reach pixels, colours and palettes
 * by looking handles up there. Object classes create a record and attach its handle, which they
 * delete on destruction. A CDC keeps pointers to selected objects and opens a QPainter only when
 * something is drawn, on the selected bitmap's image, on a widget being painted, or through a
 * painter supplied by the caller. Changing the bitmap or deleting the DC closes the DC's own
 * painter first.
 */
#include <mfcwnd/Gdi.h>
#include <mfcwnd/CWnd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// One record type serves each kind of handle. Only the fields belonging to `kind` carry meaning:
// image for bitmaps and icons, color for brushes and pens, palette for palettes. `dc` points back
// to the CDC that registered itself and is not owned.
struct GdiRecord {
    enum class Kind { Bitmap, Icon, Brush, Pen, Palette, DC } kind;
    QImage image;
    QColor color;
    int penStyle = PS_SOLID;
    int penWidth = 0;
    std::vector<PALETTEENTRY> palette;
    CDC* dc = nullptr;
};

// The table owns the records, so erasing an entry frees the image or palette inside it. Being a
// function-local static, it is built on first use.
std::unordered_map<const void*, std::unique_ptr<GdiRecord>>& Handles()
{
    static std::unordered_map<const void*, std::unique_ptr<GdiRecord>> handles;
    return handles;
}

// The handle is the record's own address. It has to be read before the record is moved into the
// table, because the unique_ptr is empty after that.
void* AddHandle(std::unique_ptr<GdiRecord> record)
{
    void* h = record.get();
    Handles().emplace(h, std::move(record));
    return h;
}

// The pointer serves purely as a lookup key and is not dereferenced, so a null or unknown handle
// yields null.
GdiRecord* Find(const void* h)
{
    if (!h) return nullptr;
    auto it = Handles().find(h);
    return it == Handles().end() ? nullptr : it->second.get();
}

GdiRecord* Find(const void* h, GdiRecord::Kind kind)
{
    GdiRecord* r = Find(h);
    return r && r->kind == kind ? r : nullptr;
}

// A handle of another kind is left in the table and reported as false.
bool RemoveHandle(const void* h, GdiRecord::Kind kind)
{
    if (!Find(h, kind)) return false;
    Handles().erase(h);
    return true;
}

// Formats not listed, including the invalid format of a null image, count as 32 bits.
int BitsOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555: return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    default: return 32;
    }
}

// Eight bits maps to greyscale, not to an indexed format, so bitmaps created through MakeImage
// have no colour table and GetDIBColorTable returns 0 for them.
QImage::Format FormatFor(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return QImage::Format_Mono;
    case 8: return QImage::Format_Grayscale8;
    case 16: return QImage::Format_RGB16;
    case 24: return QImage::Format_RGB888;
    default: return QImage::Format_RGB32;
    }
}

// Images larger than this are refused rather than allocated.
constexpr qint64 kMaxImageBytes = qint64(1) << 31;

// Rounds the depth up to one of 1, 8, 16, 24 or 32, so 4 becomes 8 and 15 becomes 16. Returns a
// null image for an empty size, one over the limit, or a failed allocation; callers must test
// isNull().
QImage MakeImage(int width, int height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0) return QImage();
    const int bits = bitsPerPixel <= 1 ? 1 : bitsPerPixel <= 8 ? 8 : bitsPerPixel <= 16 ? 16 : bitsPerPixel <= 24 ? 24 : 32;
    // Rows are padded to 32 bits, as QImage does: 10 pixels at 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes. The width is widened first so that the product does not overflow
    // an int.
    const qint64 rowBytes = (qint64(width) * bits + 31) / 32 * 4;
    if (rowBytes * height >= kMaxImageBytes) return QImage();
    QImage image(width, height, FormatFor(bits));
    if (!image.isNull()) image.fill(Qt::black);
    return image;
}

}  // namespace

namespace mfcwnd {

// Accepts bitmaps and icons alike. The pointer leads into the table's record, so it is valid only
// until the handle is deleted.
QImage* BitmapImage(HGDIOBJ handle)
{
    GdiRecord* r = Find(handle);
    if (!r || (r->kind != GdiRecord::Kind::Bitmap && r->kind != GdiRecord::Kind::Icon)) return nullptr;
    return &r->image;
}

// Leaves `color` untouched when the handle is not a live brush.
bool BrushColor(HGDIOBJ handle, QColor& color)
{
    GdiRecord* r = Find(handle, GdiRecord::Kind::Brush);
    if (!r) return false;
    color = r->color;
    return true;
}

// The returned pointer refers to the record itself and must not be kept past deletion of the
// palette.
const std::vector<PALETTEENTRY>* PaletteEntries(HGDIOBJ handle)
{
    GdiRecord* r = Find(handle, GdiRecord::Kind::Palette);
    return r ? &r->palette : nullptr;
}

// A null image produces a null handle, which CGdiObject::Attach in turn reports as FALSE.
HBITMAP NewBitmap(QImage image)
{
    if (image.isNull()) return nullptr;
    auto r = std::make_unique<GdiRecord>();
    r->kind = GdiRecord::Kind::Bitmap;
    r->image = std::move(image);
    return static_cast<HBITMAP>(AddHandle(std::move(r)));
}

HICON NewIcon(QImage image)
{
    if (image.isNull()) return nullptr;
    auto r = std::make_unique<GdiRecord>();
    r->kind = GdiRecord::Kind::Icon;
    r->image = std::move(image);
    return static_cast<HICON>(AddHandle(std::move(r)));
}

// Empty lists are refused, so a live palette has at least one entry.
HPALETTE NewPalette(std::vector<PALETTEENTRY> entries)
{
    if (entries.empty()) return nullptr;
    auto r = std::make_unique<GdiRecord>();
    r->kind = GdiRecord::Kind::Palette;
    r->palette = std::move(entries);
    return static_cast<HPALETTE>(AddHandle(std::move(r)));
}

CDC* DCFromHandle(HDC handle)
{
    GdiRecord* r = Find(handle, GdiRecord::Kind::DC);
    return r ? r->dc : nullptr;
}

// Without a GUI application there is no screen to ask, hence the cast check before primaryScreen()
// and the fallback of 32.
int ScreenBitsPerPixel()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            int depth = screen->depth();
            if (depth > 0) return depth;
        }
    }
    return 32;
}

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

// The alpha channel is dropped, since COLORREF carries only red, green and blue.
COLORREF FromQColor(const QColor& color)
{
    return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()), static_cast<BYTE>(color.blue()));
}

}  // namespace mfcwnd

// Refuses DCs and icons, which have their own ways out: CDC::DeleteDC also has a painter to close,
// and icons go through DestroyIcon.
BOOL DeleteObject(HGDIOBJ handle)
{
    GdiRecord* r = Find(handle);
    if (!r || r->kind == GdiRecord::Kind::DC || r->kind == GdiRecord::Kind::Icon) return FALSE;
    Handles().erase(handle);
    return TRUE;
}

BOOL DestroyIcon(HICON icon) { return RemoveHandle(icon, GdiRecord::Kind::Icon) ? TRUE : FALSE; }

// Returns the number of bytes written, or 0. The buffer is never filled partially: an image gives
// a whole DIBSECTION if it fits, otherwise the BITMAP part, otherwise nothing. Pens and DCs fall
// through to 0.
int GetObject(HGDIOBJ handle, int size, void* buffer)
{
    GdiRecord* r = Find(handle);
    if (!r || size <= 0 || !buffer) return 0;
    switch (r->kind) {
    case GdiRecord::Kind::Bitmap:
    case GdiRecord::Kind::Icon: {
        const QImage& img = r->image;
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = img.width();
        ds.dsBm.bmHeight = img.height();
        ds.dsBm.bmBitsPixel = static_cast<WORD>(BitsOf(img));
        ds.dsBm.bmPlanes = 1;
        // Rows are reported with 16-bit alignment: 10 pixels at 24 bits give (240 + 15) / 16 * 2 =
        // 30 bytes, while the QImage row itself takes 32. CBitmap::CreateBitmap reads its input
        // with the same formula.
        ds.dsBm.bmWidthBytes = (img.width() * ds.dsBm.bmBitsPixel + 15) / 16 * 2;
        ds.dsBm.bmBits = nullptr;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = img.width();
        ds.dsBmih.biHeight = img.height();
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = ds.dsBm.bmBitsPixel;
        // Only indexed images report colours, which matches the images GetDIBColorTable accepts.
        ds.dsBmih.biClrUsed = img.format() == QImage::Format_Indexed8 ? static_cast<DWORD>(img.colorCount()) : 0;
        if (size >= static_cast<int>(sizeof(DIBSECTION))) {
            std::memcpy(buffer, &ds, sizeof ds);
            return sizeof ds;
        }
        if (size >= static_cast<int>(sizeof(BITMAP))) {
            std::memcpy(buffer, &ds.dsBm, sizeof ds.dsBm);
            return sizeof ds.dsBm;
        }
        return 0;
    }
    case GdiRecord::Kind::Brush: {
        if (size < static_cast<int>(sizeof(COLORREF))) return 0;
        COLORREF c = mfcwnd::FromQColor(r->color);
        std::memcpy(buffer, &c, sizeof c);
        return sizeof c;
    }
    case GdiRecord::Kind::Palette: {
        // For palettes the answer is just the entry count as a WORD; the entries come from
        // CPalette::GetPaletteEntries.
        if (size < static_cast<int>(sizeof(WORD))) return 0;
        WORD n = static_cast<WORD>(r->palette.size());
        std::memcpy(buffer, &n, sizeof n);
        return sizeof n;
    }
    default: return 0;
    }
}

// Colours follow the current Qt palette at each call. Without a QApplication a default QPalette is
// used, and an unlisted index gets the window background.
DWORD GetSysColor(int index)
{
    QPalette pal = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::palette() : QPalette();
    switch (index) {
    case COLOR_MENU: return mfcwnd::FromQColor(pal.color(QPalette::Window));
    case COLOR_WINDOW: return mfcwnd::FromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return mfcwnd::FromQColor(pal.color(QPalette::Text));
    case COLOR_BTNFACE: return mfcwnd::FromQColor(pal.color(QPalette::Button));
    case COLOR_HIGHLIGHT: return mfcwnd::FromQColor(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return mfcwnd::FromQColor(pal.color(QPalette::HighlightedText));
    case 16: return mfcwnd::FromQColor(pal.color(QPalette::Dark));  // COLOR_BTNSHADOW
    default: return mfcwnd::FromQColor(pal.color(QPalette::Window));
    }
}

// Reads the table of the bitmap currently selected into the DC, so that bitmap must be selected
// first and must be indexed.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors)
{
    GdiRecord* r = Find(dc, GdiRecord::Kind::DC);
    if (!r || !r->dc || !colors) return 0;
    CBitmap* bitmap = r->dc->GetSelectedBitmap();
    QImage* img = bitmap ? bitmap->GetImage() : nullptr;
    if (!img || img->format() != QImage::Format_Indexed8) return 0;
    const QVector<QRgb> table = img->colorTable();
    UINT n = 0;
    // Stops at the end of the table or after `count` entries, whichever comes first. With 256
    // colours, start 250 and count 10, six entries are written and 6 is returned.
    for (UINT i = start; i < static_cast<UINT>(table.size()) && n < count; ++i, ++n)
        colors[n] = RGBQUAD{static_cast<BYTE>(qBlue(table[i])), static_cast<BYTE>(qGreen(table[i])),
                            static_cast<BYTE>(qRed(table[i])), 0};
    return n;
}

// --- CGdiObject and family

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

// Takes ownership of the handle and deletes the one held before. A null handle changes nothing, so
// a Create call that fails leaves the existing object intact.
BOOL CGdiObject::Attach(HGDIOBJ handle)
{
    if (!handle) return FALSE;
    DeleteObject();
    m_hObject = handle;
    return TRUE;
}

// Hands ownership to the caller, who must then delete the handle.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

// Clears the member before deleting, so the object holds no handle whatever the outcome. Icons
// need the separate branch because the global DeleteObject refuses them; the `::` is needed to
// reach past the member of the same name.
BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    HGDIOBJ h = Detach();
    if (Find(h, GdiRecord::Kind::Icon)) return ::DestroyIcon(static_cast<HICON>(h));
    return ::DeleteObject(h);
}

// The depth comes from the DC: for a memory DC that is the depth of its selected bitmap, if it has
// one, otherwise the depth recorded when the DC was created.
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    int bits = dc ? dc->GetDeviceCaps(BITSPIXEL) : mfcwnd::ScreenBitsPerPixel();
    QImage image = MakeImage(width, height, bits);
    if (image.isNull()) return FALSE;
    return Attach(mfcwnd::NewBitmap(std::move(image)));
}

// Without `bits` the bitmap stays black as MakeImage left it.
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (planes != 1) return FALSE;
    QImage image = MakeImage(width, height, static_cast<int>(bitsPerPixel));
    if (image.isNull()) return FALSE;
    if (bits) {
        // Source rows are 16-bit aligned and QImage rows 32-bit aligned, so rows must be copied
        // one at a time. Three pixels at 24 bits take (72 + 15) / 16 * 2 = 10 bytes in the source
        // but 12 in the image.
        const int srcRow = (width * BitsOf(image) + 15) / 16 * 2;
        const int n = std::min(srcRow, static_cast<int>(image.bytesPerLine()));
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), static_cast<const BYTE*>(bits) + static_cast<std::size_t>(y) * srcRow, n);
    }
    return Attach(mfcwnd::NewBitmap(std::move(image)));
}

CSize CBitmap::GetBitmapDimension() const
{
    QImage* img = GetImage();
    return img ? CSize(img->width(), img->height()) : CSize();
}

BOOL CPalette::CreatePalette(const LOGPALETTE* palette)
{
    if (!palette || palette->palNumEntries == 0) return FALSE;
    // Copies the entries, so the caller may free its LOGPALETTE afterwards. The array behind
    // palPalEntry must really hold palNumEntries items.
    std::vector<PALETTEENTRY> entries(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return Attach(mfcwnd::NewPalette(std::move(entries)));
}

BOOL CPalette::CreateHalftonePalette(CDC*)
{
    // 6 x 6 x 6 colour cube, then a grey ramp, 256 entries in all
    std::vector<PALETTEENTRY> entries;
    entries.reserve(256);
    // Steps of 51 run from 0 to 255. Blue varies fastest, so a cube colour sits at index r * 36 +
    // g * 6 + b; white (5, 5, 5) is at 215.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back({static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0});
    // The cube fills 216 entries, leaving 40 greys. They run from 1 * 255 / 41 = 6 to 40 * 255 /
    // 41 = 248, leaving out black and white, which the cube already holds.
    for (int i = 0; entries.size() < 256; ++i) {
        BYTE v = static_cast<BYTE>((i + 1) * 255 / 41);
        entries.push_back({v, v, v, 0});
    }
    return Attach(mfcwnd::NewPalette(std::move(entries)));
}

int CPalette::GetEntryCount() const
{
    const auto* entries = mfcwnd::PaletteEntries(m_hObject);
    return entries ? static_cast<int>(entries->size()) : 0;
}

// Returns how many entries were copied, which is fewer than `count` near the end and 0 when
// `start` lies beyond it.
UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const
{
    const auto* entries = mfcwnd::PaletteEntries(m_hObject);
    if (!entries || !out) return 0;
    UINT n = 0;
    for (UINT i = start; i < entries->size() && n < count; ++i) out[n++] = (*entries)[i];
    return n;
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    auto r = std::make_unique<GdiRecord>();
    r->kind = GdiRecord::Kind::Brush;
    r->color = mfcwnd::ToQColor(color);
    return Attach(AddHandle(std::move(r)));
}

IMPLEMENT_DYNAMIC(CPen, CGdiObject)

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    // Other styles are rejected here, so the drawing code has only these four to handle.
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) return FALSE;
    auto r = std::make_unique<GdiRecord>();
    r->kind = GdiRecord::Kind::Pen;
    r->color = mfcwnd::ToQColor(color);
    r->penStyle = style;
    // Negative widths become 0, which Polyline draws as a one-pixel line.
    r->penWidth = std::max(width, 0);
    return Attach(AddHandle(std::move(r)));
}

// --- device contexts

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CPainterDC, CDC)

CDC::CDC() = default;

// The table's record points at this object, so it has to be removed before the object goes away.
CDC::~CDC() { DeleteDC(); }

// Makes a memory DC, which has nothing to draw on until a bitmap is selected. Fails if this DC
// already has a handle or the given one has none.
BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (m_hDC) return FALSE;
    if (dc && !dc->m_hDC) return FALSE;
    auto r = std::make_unique<GdiRecord>();
    r->kind = GdiRecord::Kind::DC;
    r->dc = this;
    m_hDC = static_cast<HDC>(AddHandle(std::move(r)));
    m_isMemory = true;
    m_screenBits = dc ? dc->GetDeviceCaps(BITSPIXEL) : mfcwnd::ScreenBitsPerPixel();
    return TRUE;
}

// The painter is closed first, while its target is still known. Selected objects are only
// forgotten, not deleted, and colours, mapping and raster mode keep their values.
BOOL CDC::DeleteDC()
{
    if (!m_hDC) return FALSE;
    EndPainting();
    RemoveHandle(m_hDC, GdiRecord::Kind::DC);
    m_hDC = nullptr;
    m_pBitmap = nullptr;
    m_pBrush = nullptr;
    m_pPen = nullptr;
    m_pPalette = nullptr;
    m_widget = nullptr;
    m_paintTarget = nullptr;
    m_isMemory = false;
    return TRUE;
}

// The widget is kept for depth and resolution even when `paintOn` is false; only the paint target
// is withheld, so GetPainter() then returns null.
void CDC::InitWindowDC(QWidget* widget, bool paintOn)
{
    auto r = std::make_unique<GdiRecord>();
    r->kind = GdiRecord::Kind::DC;
    r->dc = this;
    m_hDC = static_cast<HDC>(AddHandle(std::move(r)));
    m_widget = widget;
    m_paintTarget = paintOn ? widget : nullptr;
    m_screenBits = widget && widget->depth() > 0 ? widget->depth() : mfcwnd::ScreenBitsPerPixel();
}

// The window setup must run first, because it sets a depth that the painter's device then
// overrides. The painter is borrowed and must outlive its use here.
void CDC::InitPainterDC(QPainter* painter)
{
    InitWindowDC(nullptr, false);
    m_pExternal = painter;
    QPaintDevice* device = painter ? painter->device() : nullptr;
    if (device && device->depth() > 0) m_screenBits = device->depth();
}

// A borrowed painter is only let go, since ending it is up to its owner. The DC's own painter is
// ended and destroyed.
void CDC::EndPainting()
{
    m_pExternal = nullptr;
    if (m_painter) {
        if (m_painter->isActive()) m_painter->end();
        m_painter.reset();
    }
}

// Prefers the borrowed painter, then the one already open, and only then opens a new one. The
// painter stays open between calls, so callers must not delete it or keep it past EndPainting().
QPainter* CDC::GetPainter()
{
    if (!m_hDC) return nullptr;
    if (m_pExternal) return m_pExternal;
    if (m_painter) return m_painter.get();
    QPaintDevice* target = m_paintTarget;
    // A memory DC draws on its selected bitmap's image; with none selected there is no painter.
    if (m_isMemory) {
        QImage* img = m_pBitmap ? m_pBitmap->GetImage() : nullptr;
        target = img;
    }
    if (!target) return nullptr;
    m_painter = std::make_unique<QPainter>();
    // A painter that failed to begin is discarded, so the next call tries again instead of
    // returning an inactive one.
    if (!m_painter->begin(target)) {
        m_painter.reset();
        return nullptr;
    }
    return m_painter.get();
}

// Works on memory DCs only. The DC does not own the bitmap, which must stay alive while selected.
// Null deselects, and a null result can mean either failure or that nothing was selected.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    if (!m_hDC || !m_isMemory) return nullptr;
    if (bitmap && !bitmap->GetImage()) return nullptr;
    // An open painter still targets the old image, so it must be closed before the switch.
    EndPainting();
    CBitmap* old = m_pBitmap;
    m_pBitmap = bitmap;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    if (!m_hDC) return nullptr;
    CBrush* old = m_pBrush;
    m_pBrush = brush;
    return old;
}

CPen* CDC::SelectObject(CPen* pen)
{
    if (!m_hDC) return nullptr;
    CPen* old = m_pPen;
    m_pPen = pen;
    return old;
}

// Returns 0 for an unsupported mode and keeps the current one. Polyline is the method that applies
// it.
int CDC::SetROP2(int mode)
{
    if (mode != R2_COPYPEN && mode != R2_XORPEN && mode != R2_NOTXORPEN && mode != R2_NOT) return 0;
    const int old = m_rop2;
    m_rop2 = mode;
    return old;
}

int CDC::SetMapMode(int mode)
{
    if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return 0;
    const int old = m_mapMode;
    m_mapMode = mode;
    // Equal extents make the scale 1, so in MM_TEXT LPtoDP only shifts by the two origins.
    if (mode == MM_TEXT) m_windowExt = m_viewportExt = CSize(1, 1);
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    const CPoint old = m_windowOrg;
    m_windowOrg = CPoint(x, y);
    return old;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint old = m_viewportOrg;
    m_viewportOrg = CPoint(x, y);
    return old;
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    const CSize old = m_windowExt;
    // Extents change only in MM_ANISOTROPIC, so SetMapMode must come first. Zero is ignored
    // because LPtoDP divides by the window extent.
    if (m_mapMode == MM_ANISOTROPIC && cx != 0 && cy != 0) m_windowExt = CSize(cx, cy);
    return old;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    const CSize old = m_viewportExt;
    if (m_mapMode == MM_ANISOTROPIC && cx != 0 && cy != 0) m_viewportExt = CSize(cx, cy);
    return old;
}

// Converts in place: subtract the window origin, scale by viewport over window extent, round, add
// the viewport origin. With v = 50, origin 10, extents 100 and 200 and viewport origin 5, the
// result is 40 * 200 / 100 + 5 = 85. Polyline and Rectangle use it; text, fills and BitBlt take
// their coordinates as given.
void CDC::LPtoDP(LPPOINT points, int count) const
{
    for (int i = 0; points && i < count; ++i) {
        const auto map = [](LONG v, LONG org, LONG vorg, LONG wext, LONG vext) {
            return static_cast<LONG>(std::lround(static_cast<double>(v - org) * vext / wext) + vorg);
        };
        points[i].x = map(points[i].x, m_windowOrg.x, m_viewportOrg.x, m_windowExt.cx, m_viewportExt.cx);
        points[i].y = map(points[i].y, m_windowOrg.y, m_viewportOrg.y, m_windowExt.cy, m_viewportExt.cy);
    }
}

namespace {

// The colour, style and width of a selected pen (null: the default black
// one-pixel pen); false for a pen that is no longer alive.
bool SelectedPen(const CPen* pen, QColor& color, int& style, int& width)
{
    color = Qt::black;
    style = PS_SOLID;
    width = 0;
    if (!pen) return true;
    const GdiRecord* r = Find(pen->m_hObject, GdiRecord::Kind::Pen);
    if (!r) return false;
    color = r->color;
    style = r->penStyle;
    width = r->penWidth;
    return true;
}

}  // namespace

BOOL CDC::Polyline(const POINT* points, int count)
{
    if (!m_hDC || !points || count < 2) return FALSE;
    QColor color;
    int style = PS_SOLID;
    int width = 0;
    if (!SelectedPen(m_pPen, color, style, width)) return FALSE;
    QPainter* p = GetPainter();
    // A window DC outside painting has no surface, and drawing on it counts as success without
    // effect. A memory DC without a bitmap, or a target whose painter would not open, is a
    // failure.
    if (!p) return m_paintTarget == nullptr && !m_isMemory ? TRUE : FALSE;
    if (style == PS_NULL) return TRUE;
    QPolygon device;
    for (int i = 0; i < count; ++i) {
        // Maps a copy, leaving the caller's points unchanged.
        POINT pt = points[i];
        LPtoDP(&pt);
        device << QPoint(pt.x, pt.y);
    }
    // A width of 0 stays one pixel; others scale with the mapping.
    const double scale = std::abs(static_cast<double>(m_viewportExt.cx) / m_windowExt.cx);
    // Only the horizontal scale is applied. Width 3 at scale 2 gives 6, while width 1 at scale
    // 0.25 is raised to 1 so the line does not fade out.
    QPen pen(color, width == 0 ? 0.0 : std::max(1.0, width * scale));
    pen.setStyle(style == PS_DASH ? Qt::DashLine : style == PS_DOT ? Qt::DotLine : Qt::SolidLine);
    // A cosmetic pen keeps its width and dash pattern in device pixels, whatever transform the
    // painter has.
    if (style != PS_SOLID) pen.setCosmetic(true);
    // The painter is shared with later calls and may belong to the caller, so its pen, brush and
    // composition mode are restored at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    switch (m_rop2) {
    // Drawing the same XOR line a second time restores the pixels beneath it.
    case R2_XORPEN: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case R2_NOTXORPEN: p->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    case R2_NOT: p->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    default: p->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawPolyline(device);
    p->restore();
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!m_hDC) return FALSE;
    QColor penColor;
    int penStyle = PS_SOLID;
    int penWidth = 0;
    if (!SelectedPen(m_pPen, penColor, penStyle, penWidth)) return FALSE;
    // With no brush selected the interior is white; a selected brush that is no longer alive makes
    // the call fail instead.
    QColor fill(Qt::white);
    if (m_pBrush && !mfcwnd::BrushColor(m_pBrush->m_hObject, fill)) return FALSE;
    QPainter* p = GetPainter();
    if (!p) return m_paintTarget == nullptr && !m_isMemory ? TRUE : FALSE;
    POINT corners[2] = {{left, top}, {right, bottom}};
    LPtoDP(corners, 2);
    // The right and bottom edges are exclusive, while QRect's corner is inclusive: 10 to 20
    // becomes 10 to 19, ten pixels. Taking min and max handles swapped corners and extents that
    // flip an axis.
    const QRect box(QPoint(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y)),
                    QPoint(std::max(corners[0].x, corners[1].x) - 1, std::max(corners[0].y, corners[1].y) - 1));
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->fillRect(box, fill);
    if (penStyle != PS_NULL) {
        QPen pen(penColor, penWidth);
        pen.setStyle(penStyle == PS_DASH ? Qt::DashLine : penStyle == PS_DOT ? Qt::DotLine : Qt::SolidLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // Qt's drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so
        // the box is shrunk to keep the outline on the filled area.
        p->drawRect(box.adjusted(0, 0, -1, -1));
    }
    p->restore();
    return TRUE;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format)
{
    if (!rect) return 0;
    QPainter* p = GetPainter();
    const QString s = QString::fromUtf16(text.GetString(), text.GetLength());
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical alignment counts only for single-line text; otherwise text starts at the top, and
    // word wrap may apply.
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    }
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    const QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    // Measuring works without a painter, using the default font, so DT_CALCRECT also succeeds on a
    // DC with no surface.
    const QFontMetrics metrics = p ? p->fontMetrics() : QFontMetrics(QFont());
    const QRect needed = metrics.boundingRect(box, flags, s);
    // Only the right and bottom edges are rewritten and nothing is drawn.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + needed.width();
        rect->bottom = rect->top + needed.height();
        return needed.height();
    }
    if (!p) return 0;
    p->save();
    // The background has to go down before the text, and is limited to the part of the text area
    // inside the box.
    if (m_bkMode == OPAQUE) p->fillRect(needed.intersected(box), mfcwnd::ToQColor(m_bkColor));
    p->setPen(mfcwnd::ToQColor(m_textColor));
    // Intersecting keeps a clip that is already set on the painter, such as one from its owner.
    if (!(format & DT_NOCLIP)) p->setClipRect(box, Qt::IntersectClip);
    p->drawText(box, flags, s);
    p->restore();
    return needed.height();
}

// Merely remembers the palette; the drawing methods here do not consult it.
CPalette* CDC::SelectPalette(CPalette* palette, BOOL)
{
    if (!m_hDC) return nullptr;
    CPalette* old = m_pPalette;
    m_pPalette = palette;
    return old;
}

UINT CDC::RealizePalette()
{
    // true-colour surfaces only: nothing to map
    return 0;
}

// Supports plain copying only. The source needs a selected bitmap, which makes it a memory DC, and
// both rectangles have the same size, so nothing is stretched.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop)
{
    if (!m_hDC || rop != SRCCOPY) return FALSE;
    if (!source || !source->m_hDC || !source->m_pBitmap) return FALSE;
    QImage* img = source->m_pBitmap->GetImage();
    if (!img) return FALSE;
    // Closes the source's painter before its image is read. This must precede GetPainter(): if
    // source and destination are the same DC, the painter just obtained would otherwise be
    // destroyed.
    source->EndPainting();
    QPainter* p = GetPainter();
    if (!p) return m_paintTarget == nullptr && !m_isMemory ? TRUE : FALSE;
    p->save();
    // Source mode replaces the destination pixels instead of blending with them.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(QRect(x, y, width, height), *img, QRect(xSrc, ySrc, width, height));
    p->restore();
    return TRUE;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    // The background colour changes for later text as well, even when there is no surface to fill.
    m_bkColor = color;
    if (QPainter* p = GetPainter())
        p->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), mfcwnd::ToQColor(color));
}

void CDC::FillRect(const RECT& rect, CBrush* brush)
{
    QColor c;
    // A missing or deleted brush means nothing is painted.
    if (!brush || !mfcwnd::BrushColor(brush->m_hObject, c)) return;
    if (QPainter* p = GetPainter()) p->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), c);
}

BOOL CDC::TextOut(int x, int y, const CString& text)
{
    QPainter* p = GetPainter();
    if (!p) return FALSE;
    const QString s = QString::fromUtf16(text.GetString(), text.GetLength());
    // `y` is the top of the text but Qt draws from the baseline, so the ascent is added: y = 20
    // with ascent 12 puts the baseline at 32. The box is shifted equally to stay behind the text.
    QRect box = p->fontMetrics().boundingRect(s).translated(x, y + p->fontMetrics().ascent());
    if (m_bkMode == OPAQUE) p->fillRect(box, mfcwnd::ToQColor(m_bkColor));
    p->setPen(mfcwnd::ToQColor(m_textColor));
    p->drawText(x, y + p->fontMetrics().ascent(), s);
    return TRUE;
}

int CDC::GetDeviceCaps(int index) const
{
    switch (index) {
    case BITSPIXEL: {
        // A selected bitmap decides the depth of a memory DC, ahead of the depth stored at
        // creation.
        if (m_isMemory && m_pBitmap && m_pBitmap->GetImage()) return BitsOf(*m_pBitmap->GetImage());
        return m_screenBits;
    }
    case PLANES: return 1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
        // Resolution comes from the borrowed painter's device, then the widget, then 96 as the
        // default.
        if (m_pExternal && m_pExternal->device()) return m_pExternal->device()->logicalDpiX();
        return m_widget ? m_widget->logicalDpiX() : 96;
    case LOGPIXELSY:
        if (m_pExternal && m_pExternal->device()) return m_pExternal->device()->logicalDpiY();
        return m_widget ? m_widget->logicalDpiY() : 96;
    default: return 0;
    }
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    COLORREF old = m_textColor;
    m_textColor = color;
    return old;
}
COLORREF CDC::GetTextColor() const { return m_textColor; }
COLORREF CDC::SetBkColor(COLORREF color)
{
    COLORREF old = m_bkColor;
    m_bkColor = color;
    return old;
}
COLORREF CDC::GetBkColor() const { return m_bkColor; }
int CDC::SetBkMode(int mode)
{
    int old = m_bkMode;
    // The mode is stored unchecked; the text methods fill a background only when it equals OPAQUE.
    m_bkMode = mode;
    return old;
}
int CDC::GetBkMode() const { return m_bkMode; }

// Gets no paint target, so it serves for measuring and device queries, while drawing calls put
// nothing on the widget.
CClientDC::CClientDC(CWnd* window) { InitWindowDC(window ? window->GetWidget() : nullptr, false); }

CPaintDC::CPaintDC(CWnd* window)
{
    QWidget* w = window ? window->GetWidget() : nullptr;
    // Qt allows painting on a widget only during its paint event, so the target is set only if the
    // window says it is painting at construction.
    InitWindowDC(w, window && window->IsPainting());
}
