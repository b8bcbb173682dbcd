/*
 * Draws the library's splash and icon with Qt and registers the two drawing functions under the
 * library's module handle and their resource ids. Registration happens while static objects are
 * constructed, so code that later loads these ids needs no set-up call. Both pictures leave out
 * their text when no GUI application exists.
 */
#include "UiResources.h"

#include <plotix_util/VersionInfo.h>

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <mfc/QtText.h>

namespace plotix_ui {

namespace {

using mfc::ToQ;

// Qt needs a QGuiApplication for fonts. The cast gives null both without an application and with a
// plain QCoreApplication.
bool CanDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The splash picture: the program's name and version on a plain background,
// 520 x 390 pixels at 32 bits per pixel.
QImage MakeSplash(int, int)
{
    QImage image(520, 390, QImage::Format_RGB32);
    image.fill(QColor(0x1F, 0x3B, 0x57));
    if (!CanDrawText()) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x8F, 0xB3, 0xD1));
    // With its one-pixel pen the frame covers 8 to 511 across and 8 to 381 down, which leaves an
    // 8-pixel margin on each side.
    p.drawRect(QRect(8, 8, 503, 373));
    const plotix_util::CVersionInfo version;
    QFont title;
    title.setPixelSize(72);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 90, 520, 110), Qt::AlignCenter, QStringLiteral("Plotix"));
    QFont line;
    line.setPixelSize(22);
    p.setFont(line);
    p.drawText(QRect(0, 205, 520, 34), Qt::AlignCenter, QStringLiteral("Version %1").arg(ToQ(version.GetVersionText())));
    line.setPixelSize(15);
    p.setFont(line);
    p.setPen(QColor(0xC8, 0xD8, 0xE6));
    p.drawText(QRect(0, 250, 520, 26), Qt::AlignCenter, QStringLiteral("Digitizing and georeferencing"));
    return image;
}

// A rounded square with the program's initial.
QImage MakeIcon(int cx, int cy)
{
    // A size of zero or less means no wish, and 48 is used. At 48 the corner radius is 8 and the
    // letter is 32 pixels high.
    const int w = cx > 0 ? cx : 48;
    const int h = cy > 0 ? cy : 48;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The one-pixel inset keeps the smoothed edge inside the image.
    path.addRoundedRect(QRectF(1, 1, w - 2, h - 2), w / 6.0, h / 6.0);
    p.fillPath(path, QColor(0x1F, 0x3B, 0x57));
    if (CanDrawText()) {
        QFont font;
        font.setPixelSize(h * 2 / 3);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("P"));
    }
    return image;
}

struct Registrar {
    Registrar()
    {
        AfxRegisterImage(ModuleHandle(), IDB_SPLASH, IMAGE_BITMAP, MakeSplash);
        AfxRegisterImage(ModuleHandle(), IDI_PLOTIX, IMAGE_ICON, MakeIcon);
    }
};
// Exists only for its constructor, which does the registering.
const Registrar registrar;

}  // namespace

// Registration and loading both go through this function, so they name the same module.
HINSTANCE ModuleHandle() { return AfxRegisterModule(kModuleName); }

}  // namespace plotix_ui
