// A backdrop image added to a test document.
#pragma once

#include "doc/PlotixDoc.h"
#include "objects/BitmapBackdrop.h"

#include <rasterlib2/Bitmap.h>

#include <gtest/gtest.h>

// A backdrop of w x h 32-bit pixels (zero) over the world rectangle
// (0, h, w, 0), added to the document.
inline CBitmapBackdrop* AddTestImage(CPlotixDoc& doc, int w, int h)
{
    auto* image = new CBitmapBackdrop;
    EXPECT_TRUE(image->GetWorkingImage().GetWritableBitmap()->Create(w, h, pxm::CF_BGRA32));
    image->SetWorldExtents(DRect(0, h, w, 0));
    image->RecalcBounds();
    doc.m_DispList.AddTail(image);
    return image;
}
