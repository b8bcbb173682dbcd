// Calibration points of an image: its pixel corners tied to the corners of
// its world rectangle, as a start for registering the image.
#pragma once

class CCalibrationObject;
class CDrawBitmapBase;

// Appends four points in use: pixel (0, 0), (w, 0), (w, h), (0, h) with the
// world rectangle's top-left, top-right, bottom-right and bottom-left.
void AddBitmapCornerCalibPoints(CCalibrationObject& calib, CDrawBitmapBase& image);

// Appends one point in use per position of the image's transform grid, in
// grid order: its world position (antilog on the calibration's logarithmic
// axes) tied to the pixel it falls on. Stops at 256 points.
void AddBitmapGridCalibPoints(CDrawBitmapBase& image, CCalibrationObject& calib);
// Replaces the image's transform grid with the calibration-space positions
// of all the calibration's points.
void StoreCalibPointsInBitmapGrid(CDrawBitmapBase& image, const CCalibrationObject& calib);
