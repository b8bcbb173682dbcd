#include "ImageProcessing.h"

#include <algorithm>

bool HasBackgroundFrame(const CMatrix<unsigned char>& matrix)
{
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    auto all255 = [](const unsigned char* from, const unsigned char* to) {
        return std::all_of(from, to, [](unsigned char v) { return v == 255; });
    };
    for (int i = 0; i < h; ++i) {
        const unsigned char* row = matrix.RowPtr(i);
        if (i < 2 || i >= h - 2) {
            if (!all255(row, row + w)) return false;
        } else {
            const int edge = std::min(2, w);
            if (!all255(row, row + edge) || !all255(row + std::max(w - 2, 0), row + w)) return false;
        }
    }
    return true;
}
