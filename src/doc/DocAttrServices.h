// What the drawing attributes ask of a document (plotix::IAttrServices):
// the file version being read, whether there is a document, its logical
// units per inch and display resolution, all from one document, and the
// page units of the global options. That document is the current one
// (CPlotixDoc::GetCurrent) unless a derived class says otherwise; the
// application takes its own. Programs without the application (tests,
// fuzz targets) install this one as it is, so that records read the same
// way as in the program.
#pragma once

#include "objects/AttrServices.h"

class CPlotixDoc;

class CDocAttrServices : public plotix::IAttrServices {
public:
    int GetCurrentFileVersion() const override;
    bool HasDocument() const override;
    int GetDocLogPerInch() const override;
    int GetPageUnits() const override;
    CSize GetDisplayLogPerInch() const override;

protected:
    // The document the answers come from; null when there is none.
    virtual CPlotixDoc* Document() const;
};
