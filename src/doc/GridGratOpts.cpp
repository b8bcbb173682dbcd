#include "GridGratOpts.h"

IMPLEMENT_SERIAL(CGridGratOpts, CObject, 0)

void CGridGratOpts::Serialize(CArchive& ar) { CObject::Serialize(ar); }
