/*
 * Holds equally sized pictures cut from bitmap strips. Create sets the cell size and empties the
 * list, and has to run before Add, which divides by the cell width. Add appends the cells and
 * returns the index of the first one, which GetImage then takes.
 */
#include <mfcwnd/ImageList.h>

#include <algorithm>

IMPLEMENT_DYNAMIC(CImageList, CObject)

BOOL CImageList::Create(int cx, int cy, UINT, int initial, int)
{
    if (cx <= 0 || cy <= 0) return FALSE;
    m_size = CSize(cx, cy);
    m_images.clear();
    // The hint only saves regrowth, so it is capped; the list can still grow past 1024.
    if (initial > 0) m_images.reserve(static_cast<std::size_t>(std::min(initial, 1024)));
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    m_images.clear();
    m_size = CSize();
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF transparent)
{
    const QImage* source = bitmap ? bitmap->GetImage() : nullptr;
    if (!IsCreated() || !source || source->isNull()) return -1;
    QImage image = source->convertToFormat(QImage::Format_ARGB32);
    if (transparent != CLR_NONE) {
        // Alpha is masked off on both sides, so pixels match by colour alone.
        const QRgb key = mfcwnd::ToQColor(transparent).rgb() & 0xFFFFFF;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
        }
    }
    const int first = GetImageCount();
    // A strip 70 wide with 16 pixel cells gives 4 cells and drops the last 6 pixels; one 10 wide
    // still gives 1.
    const int slices = std::max(1, image.width() / m_size.cx);
    // parts beyond a smaller bitmap stay clear
    for (int i = 0; i < slices; ++i) m_images.push_back(image.copy(i * m_size.cx, 0, m_size.cx, m_size.cy));
    return first;
}

QImage CImageList::GetImage(int index) const
{
    if (index < 0 || index >= GetImageCount()) return QImage();
    return m_images[static_cast<std::size_t>(index)];
}
