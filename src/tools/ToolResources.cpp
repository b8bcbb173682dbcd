/*
 * Draws the tools' cursors in code and holds the templates of three dialogs. The first call of
 * Module registers a drawing function for each cursor id; LoadToolCursor goes through it, so the
 * pictures are known before one is loaded by number. The cursors in the table share DrawCursor,
 * the text cursor adds a letter to such a cross, and the hand has its own drawing. The templates
 * are built on first use and handed out by reference.
 */
#include "ToolResources.h"

#include <mfcwnd/Resources.h>

#include <QPainter>
#include <QPainterPath>

namespace {

const char* const kModule = "plotix_tools";

// A cursor picture of 32 x 32 pixels with its hot spot in the middle.
struct CursorLook {
    UINT id;
    QColor color;
    bool gap;         // the arms leave the centre free
    bool multiColor;  // each arm its own colour
    bool circle;      // a ring round the centre
    // Replaces the arms; DrawCursor then returns early and uses neither the colour nor the ring.
    bool pencil;
};

// A new row is enough to register another cursor. Its id must differ from the other rows and from
// 206, 297 and 312, which Module registers separately.
const CursorLook kCursors[] = {
    {1034, Qt::black, false, false, false, false},  // Standard Cross
    {156, Qt::black, false, false, true, false},    // Standard Digitize
    {1035, Qt::black, false, false, false, true},   // Standard Pencil
    {360, Qt::red, false, false, false, false},     // Standard Red
    {1020, Qt::blue, false, false, false, false},   // Standard Blue
    {1021, Qt::yellow, false, false, false, false}, // Standard Yellow
    {1022, Qt::black, true, false, false, false},   // Alternate
    {1025, Qt::black, true, true, false, false},    // Alternate Multi-Color
    {1023, Qt::red, true, false, false, false},     // Alternate Red
    {1024, Qt::yellow, true, false, false, false},  // Alternate Yellow
    {238, Qt::black, true, false, true, false},     // Crop Image
    {399, Qt::darkGreen, true, false, true, false}, // Assign Attributes
    {400, Qt::darkBlue, true, false, false, false}, // Assign Elevations
    {393, Qt::blue, true, false, true, false},      // Block Select
    {32646, Qt::black, false, true, false, false},  // moving the selection
    {1019, Qt::darkGreen, true, false, true, false}, // Free Rotate
    {210, Qt::darkBlue, false, false, true, false},  // Reshape
    {211, Qt::darkRed, false, false, true, false},   // Reshape, inserting
    {135, Qt::darkMagenta, true, false, false, false}, // spline input, Ctrl with Shift
    {144, Qt::darkCyan, false, false, true, false},    // Coordinate Conversion, placing points
};

// The centre is (16, 16). Without a gap the left arm runs from 0 to 15 and the right one from 17
// to 31; with the gap of 4 they run from 0 to 11 and from 21 to 31.
QImage DrawCursor(const CursorLook& look)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const int c = 16;
    const int gap = look.gap ? 4 : 0;
    const QColor colors[4] = {look.multiColor ? QColor(Qt::red) : look.color,
                              look.multiColor ? QColor(Qt::green) : look.color,
                              look.multiColor ? QColor(Qt::blue) : look.color,
                              look.multiColor ? QColor(Qt::magenta) : look.color};
    // The tip lies on the centre, so the pencil points at the spot it marks. The two long edges
    // end at (30, -4) and (36, 2), outside the picture, and are cut off at its border.
    if (look.pencil) {
        QPainterPath pencil;
        pencil.moveTo(c, c);
        pencil.lineTo(c + 4, c - 10);
        pencil.lineTo(c + 10, c - 4);
        pencil.closeSubpath();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawPath(pencil);
        p.drawLine(c + 4, c - 10, c + 14, c - 20);
        p.drawLine(c + 10, c - 4, c + 20, c - 14);
        return image;
    }
    const QLine arms[4] = {QLine(0, c, c - 1 - gap, c), QLine(c + 1 + gap, c, 31, c), QLine(c, 0, c, c - 1 - gap),
                           QLine(c, c + 1 + gap, c, 31)};
    for (int i = 0; i < 4; ++i) {
        // a light edge keeps the dark arms visible on dark ground
        p.setPen(QPen(look.color == Qt::yellow ? QColor(Qt::black) : QColor(Qt::white), 3));
        p.drawLine(arms[i]);
        // Drawn after the 3 pixel line, so that one pixel of the edge stays visible on either
        // side.
        p.setPen(QPen(colors[i], 1));
        p.drawLine(arms[i]);
    }
    if (look.circle) {
        p.setPen(QPen(look.color, 1));
        p.setBrush(Qt::NoBrush);
        // Radius 5 reaches from 11 to 21, just where the arms of a cross with a gap end and begin.
        p.drawEllipse(QPoint(c, c), 5, 5);
    }
    return image;
}

// The text tool's cursor: a cross with a small "A".
QImage DrawTextCursor()
{
    // This look is not in the table. DrawCursor does not read the id, so the 206 that counts is
    // the one in Module's registration.
    QImage image = DrawCursor(CursorLook{206, Qt::black, true, false, false, false});
    QPainter p(&image);
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(20, 20, 12, 12), Qt::AlignCenter, QStringLiteral("A"));
    return image;
}

// The pan tool's hand, open (297) or closed while it drags (312).
QImage DrawHandCursor(bool closed)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // The fingers are 14 high. Open, they start at 5 and stand 9 above the palm, which begins at
    // 14; closed, they start at 12 and show only 2.
    const int fingerTop = closed ? 12 : 5;
    for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(8 + i * 4, fingerTop, 4, 14), 2, 2);
    p.drawRoundedRect(QRectF(7, 14, 18, 12), 4, 4);
    if (!closed) p.drawRoundedRect(QRectF(3, 14, 5, 9), 2, 2);
    return image;
}

HINSTANCE Module()
{
    // The initialiser runs once, on the first call, so later loads do not register the pictures
    // again.
    static HINSTANCE module = [] {
        HINSTANCE m = AfxRegisterModule(kModule);
        for (const CursorLook& look : kCursors)
            AfxRegisterImage(m, look.id, IMAGE_ICON, [look](int, int) { return DrawCursor(look); });
        AfxRegisterImage(m, 206, IMAGE_ICON, [](int, int) { return DrawTextCursor(); });
        AfxRegisterImage(m, 297, IMAGE_ICON, [](int, int) { return DrawHandCursor(false); });
        AfxRegisterImage(m, 312, IMAGE_ICON, [](int, int) { return DrawHandCursor(true); });
        return m;
    }();
    return module;
}

}  // namespace

// IMAGE_ICON has to match the type used in the registration. Size 0 x 0 without LR_DEFAULTSIZE
// keeps the picture's own size, and without LR_SHARED the handle belongs to the caller, who frees
// it with DestroyIcon as CTabletPref does.
HCURSOR LoadToolCursor(UINT id)
{
    return static_cast<HCURSOR>(LoadImageW(Module(), MAKEINTRESOURCE(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

const DlgTemplate& TabletPrefTemplate()
{
    Module();
    // The order of the items is the tab order, and a label's access key moves to the item after
    // it: Alt+B goes to the function list. A combo box's height of 120 includes its dropped list,
    // so 82 + 120 may exceed the page height of 190.
    static const DlgTemplate t{
        538, u"Digitizing Settings", 260, 190, u"Sans", 9,
        {{-1, DlgItemKind::GroupBox, u"Tablet Button Settings", 6, 4, 248, 112},
         {IDC_TABLET_BUTTONS, DlgItemKind::ListView, u"", 12, 16, 236, 62},
         {-1, DlgItemKind::Text, u"Select &Button:", 12, 84, 60, 10},
         {IDC_BUTTON_FUNCTION, DlgItemKind::ComboBox, u"", 74, 82, 174, 120, CBS_DROPDOWNLIST},
         {IDC_STREAM_MODE, DlgItemKind::CheckBox, u"&Stream Mode", 12, 100, 120, 10},
         {IDC_VERTEX_BEEP, DlgItemKind::CheckBox, u"Beep on &Vertex Creation", 12, 122, 150, 10},
         {IDC_OBJECT_BEEP, DlgItemKind::CheckBox, u"Beep on &Object Completion", 12, 136, 150, 10},
         {-1, DlgItemKind::Text, u"&Digitizing Cursor:", 12, 158, 70, 10},
         {IDC_DIGITIZE_CURSOR, DlgItemKind::ComboBox, u"", 84, 156, 130, 120, CBS_DROPDOWNLIST},
         {IDC_CURSOR_PICTURE, DlgItemKind::Icon, u"", 222, 150, 24, 24}},
        kModule};
    return t;
}

const DlgTemplate& WintabInfoTemplate()
{
    // As the default button, OK also answers Enter.
    static const DlgTemplate t{251,
                               u"Wintab Information",
                               220,
                               150,
                               u"Sans",
                               9,
                               {{IDC_WINTAB_ITEMS, DlgItemKind::ListView, u"", 6, 6, 208, 116},
                                {IDOK, DlgItemKind::DefPushButton, u"&OK", 84, 128, 50, 14}},
                               kModule};
    return t;
}

const DlgTemplate& WrapDlgTemplate()
{
    // OK spans 44 to 94 and Cancel 106 to 156 in a width of 200, which leaves 44 free on either
    // side.
    static const DlgTemplate t{342,
                               u"Construct Wrapped Polyline",
                               200,
                               110,
                               u"Sans",
                               9,
                               {{-1, DlgItemKind::GroupBox, u"Wrap Limits", 6, 4, 188, 46},
                                {-1, DlgItemKind::Text, u"Minimum Value:", 12, 16, 70, 10},
                                {IDC_WRAP_MIN, DlgItemKind::Edit, u"", 86, 14, 100, 12},
                                {-1, DlgItemKind::Text, u"Maximum Value:", 12, 32, 70, 10},
                                {IDC_WRAP_MAX, DlgItemKind::Edit, u"", 86, 30, 100, 12},
                                {-1, DlgItemKind::Text, u"Wrapping Scale:", 12, 58, 70, 10},
                                {IDC_WRAP_SCALE, DlgItemKind::Edit, u"", 86, 56, 100, 12},
                                {IDC_WRAP_ALONG_Y, DlgItemKind::CheckBox, u"Un-Wrap Along Y Axis", 12, 74, 150, 10},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 44, 90, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 106, 90, 50, 14}},
                               kModule};
    return t;
}

