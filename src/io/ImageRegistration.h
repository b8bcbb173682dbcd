// The image registration dialog as the import uses it. The dialog belongs
// to the image-registration work above this area, which installs it with
// SetImageRegistrationDialog; until then every image that needs it is
// placed as the dialog's "Un-referenced" answer places it.
#pragma once

#include "calib/CalibrationObject.h"
#include "calib/ProjectionCalibObj.h"

#include <commonlib/IProgress.h>

class CBitmapBackdrop;
class CPlotixDoc;

// What the import hands to the dialog and reads back from it.
struct ImageRegistration {
    shr::IProgress* progress = nullptr;
    CCalibrationObject calibration;   // its points tie image pixels to world positions
    CProjectionCalibObj system;       // the coordinate system of the world positions
    int systemFlag = 0;               // 1: the calibration uses the system
    CBitmapBackdrop* image = nullptr;
    // Answers of the dialog.
    bool unreferenced = false;        // "Un-referenced" ended the dialog
    bool xReversed = false;
    bool yReversed = false;
};

class IImageRegistrationDialog {
public:
    virtual ~IImageRegistrationDialog() = default;
    // Runs the dialog modally: IDOK or IDCANCEL.
    virtual int DoModal(ImageRegistration& registration) = 0;
    // Applies the registration to the image (warped when needed and placed
    // into the output limits); false on failure.
    virtual bool ApplyToImage(CPlotixDoc& doc, ImageRegistration& registration) = 0;
};

// The installed dialog, or null.
IImageRegistrationDialog* GetImageRegistrationDialog();
void SetImageRegistrationDialog(IImageRegistrationDialog* dialog);
