// What the raster objects ask of a document (IImageServices): the image
// background colour of the global options, the document's "Show Image on
// Screen" switch and page, the projection of its current calibration, and
// whether this is a programmer's machine. The document is the current one
// (CPlotixDoc::GetCurrent) unless a derived class says otherwise; the
// application takes its own. Without a document images are shown, the page
// is empty and nothing is projected.
#pragma once

#include "objects/DrawBitmapBase.h"

class CPlotixDoc;

class CDocImageServices : public IImageServices {
public:
    COLORREF GetWarpColor() const override;
    bool ShowImagesOnScreen() const override;
    CRect GetPageRect() const override;
    bool GeographicToProjected(DPoint2* pts, int count) override;
    bool IsProgrammerEnvironment() const override;

protected:
    // The document the answers come from; null when there is none.
    virtual CPlotixDoc* Document() const;
};
