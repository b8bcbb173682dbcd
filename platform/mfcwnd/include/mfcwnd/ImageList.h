// Image lists: pictures of one size, kept in the order they were added and
// found by index (the icons of list and grid cells). A bitmap wider than
// the size adds one picture per slice; a transparent colour turns its
// pixels of that colour clear.
#pragma once

#include <mfcwnd/Gdi.h>

#include <QImage>
#include <vector>

// Colour depth flags of Create (the pictures are kept as 32-bit colour).
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
// "No transparent colour" for Add.
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

class CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // An empty list of cx x cy pictures; `initial` and `grow` only reserve.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    bool IsCreated() const { return m_size.cx > 0 && m_size.cy > 0; }

    // Adds the bitmap's pictures; the index of the first, -1 when the list
    // is not created or the bitmap is none.
    int Add(CBitmap* bitmap, COLORREF transparent = CLR_NONE);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    CSize GetImageSize() const { return m_size; }
    // The picture at the index; a null image for an index outside the list.
    QImage GetImage(int index) const;

private:
    CSize m_size;
    std::vector<QImage> m_images;
};
