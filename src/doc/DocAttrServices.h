// What the drawing attributes ask of a document (plotix::IAttrServices):
// the file version being read, whether there is a document, and its
// logical units per inch, all from one document. That document is the
// current one (CPlotixDoc::GetCurrent) unless a derived class says
// otherwise; the application takes its own. Programs without the
// application (tests, fuzz targets) install this one as it is, so that
// records read the same way as in the program.
#pragma once

#include "objects/AttrServices.h"

class CPlotixDoc;

class CDocAttrServices : public plotix::IAttrServices {
public:
    int GetCurrentFileVersion() const override;
    bool HasDocument() const override;
    int GetDocLogPerInch() const override;

protected:
    // The document the answers come from; null when there is none.
    virtual CPlotixDoc* Document() const;
};
