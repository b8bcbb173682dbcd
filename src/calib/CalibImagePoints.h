// Calibration points of an image: its pixel corners tied to the corners of
// its world rectangle, as a start for registering the image.
#pragma once

class CCalibrationObject;
class CDrawBitmapBase;

// Appends four points in use: pixel (0, 0), (w, 0), (w, h), (0, h) with the
// world rectangle's top-left, top-right, bottom-right and bottom-left.
void AddBitmapCornerCalibPoints(CCalibrationObject& calib, CDrawBitmapBase& image);
