// The options of one overlay (grid lines or graticule) as the document
// keeps them: the document holds one for each and stores both in the
// project file. The overlay pages fill in the fields and their record.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CObject.h>

class CGridGratOpts : public CObject {
    DECLARE_SERIAL(CGridGratOpts)
public:
    CGridGratOpts() = default;
    void Serialize(CArchive& ar) override;
};
