// The unit of a drawing's coordinates as a drawing file's header names it
// (a DXF's $INSUNITS), one table for reading and writing it.
#pragma once

#include <string>

namespace vtio {

// The metres in one unit of the drawing that the file's header names; 0
// where it names none, or none of length (a file that is no text DXF, or
// cannot be read, names none).
double DrawingUnitMetres(const std::string& path);

// A DXF header's code of the unit of so many metres ($INSUNITS): 0,
// unitless, for a unit that has none (degrees, a page's pixels).
int DxfUnitCode(double metres);

}  // namespace vtio
