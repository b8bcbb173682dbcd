// The program's own clipboard data ("PlotixObjectCF"): a 32-bit object
// count followed by that many archived drawable objects, as a project file
// holds them.
//
// The reader treats the data as coming from anywhere, since any program on
// the desktop can offer the format: the count is bounded by the bytes that
// follow it, every record must name a drawable class (anything else is
// refused before an object of it is made), an object named twice is refused,
// and a damaged record ends the read with nothing kept.
#pragma once

#include <winapi/wintypes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CDisplayList;
class CPlotixDoc;

// The selected objects of the list, bottom-most first.
std::vector<std::uint8_t> WriteClipboardObjects(CDisplayList& list);

// Reads the data into `out` (owned by it, in the data's order), each object
// put on the layer. False, with `out` left empty, when the data is damaged.
bool ReadClipboardObjects(const std::uint8_t* data, std::size_t size, CPlotixDoc& doc, BYTE layer,
                          CDisplayList& out);
