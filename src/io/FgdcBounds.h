// The bounds side file of a TIFF image: a text file with the extension
// "fgd" holding the FGDC bounding-coordinate elements 1.5.1.1 (west),
// 1.5.1.2 (east), 1.5.1.3 (north) and 1.5.1.4 (south). Each element's value
// follows the ":" after its own number, so several elements may share a
// line; a later line overwrites an earlier value.
#pragma once

#include <mfc/CString.h>

// Reads the side file of the image path (its extension replaced by "fgd");
// unread values stay -9999. True only when all four were read.
bool ReadFGDCBounds(const CString& path, double& west, double& east, double& north, double& south);
