#include "PasteTool.h"

#include "view/ViewCommands.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/Gdi.h>

#include <QImage>
#include <QPainter>

namespace {

// A thin black cross with a white halo, 32 x 32 with its hot spot in the middle.
HCURSOR MakeCrossCursor()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(16, 2, 16, 30);
    p.drawLine(2, 16, 30, 16);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(16, 2, 16, 30);
    p.drawLine(2, 16, 30, 16);
    p.end();
    return reinterpret_cast<HCURSOR>(mfcwnd::NewBitmap(image));
}

CTool* MakePasteTool() { return new CPasteTool(); }

}  // namespace

CPasteTool::CPasteTool() : CTool(ID_EDIT_PASTE) { m_hCursor = MakeCrossCursor(); }

CPasteTool::~CPasteTool()
{
    if (m_hCursor) DeleteObject(reinterpret_cast<HGDIOBJ>(m_hCursor));
}

namespace tools {
void InstallPasteTool() { SetPasteToolFactory(&MakePasteTool); }
}  // namespace tools
