// A document holding one backdrop image of bars and colour specks, and the
// helpers that drive the image dialogs over it.
#pragma once

#include "RasterTestSupport.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"

#include <gtest/gtest.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/DialogProc.h>
#include <rasterlib2/Bitmap.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace imgtest {

inline WPARAM Cmd(int id, int code) { return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(id), static_cast<WORD>(code))); }
inline void SetText(CWnd& dlg, int id, const char16_t* text) { dlg.GetDlgItem(id)->SetWindowText(text); }
inline CString TextOf(CWnd& dlg, int id)
{
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text;
}

template <typename Dlg>
struct Open : Dlg {
    using Dlg::Dlg;
    using Dlg::OnOK;
    bool Ended() const { return this->m_nModalResult == IDOK; }
};

// The pixels of a bitmap, row by row, in blue, green, red, alpha.
inline std::vector<BYTE> PixelsOf(pxm::GCachedBitmap& bm)
{
    std::vector<BYTE> out;
    CBitmapPixelAccess access(&bm, false);
    EXPECT_TRUE(access.SetCacheSize(100, 0));
    for (int y = 0; y < bm.GetHeight(); ++y) {
        const BYTE* row = access.GetRowPixels(y);
        out.insert(out.end(), row, row + 4 * bm.GetWidth());
    }
    return out;
}

class ImageDocTest : public RasterDocTest {
protected:
    void SetUp() override
    {
        RasterDocTest::SetUp();
        image = new CBitmapBackdrop;
        pxm::GCachedBitmap& bm = *image->GetWorkingImage().GetWritableBitmap();
        EXPECT_TRUE(bm.Create(60, 40, pxm::CF_BGRA32));
        // dark bars and random colour specks on white
        std::mt19937 rng(3);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                BYTE* p = bm.GetRow(y) + 4 * x;
                const bool bar = (y >= 10 && y < 16) || (x >= 30 && x < 35);
                const BYTE v = bar ? 0 : 255;
                p[0] = p[1] = p[2] = v;
                if (rng() % 9 == 0) p[rng() % 3] = static_cast<BYTE>(rng());
                p[3] = 255;
            }
        image->SetWorldExtents(DRect(0, 40, 60, 0));
        image->RecalcBounds();
        doc->m_DispList.AddTail(image);
    }
    pxm::GCachedBitmap& Bitmap() { return *image->GetWorkingImage().GetWritableBitmap(); }

    CBitmapBackdrop* image = nullptr;
};

// Runs `use`, closing the message box it shows; true when one showed.
inline bool ShowsBox(const std::function<void()>& use)
{
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shown = true;
            box->close();
        }
    });
    use();
    return shown;
}

}  // namespace imgtest
