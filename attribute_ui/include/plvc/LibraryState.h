// The process-wide state of PlvComLib4u: its settings files, the measurement
// settings of the current drawing, the dialog-layout switches and the shared
// colour, line-style and pattern tables.
#pragma once

#include <commonlib/GString.h>
#include <commonlib/Vec2d.h>
#include <mfc/Geometry.h>

#include <memory>

namespace plvc {

class CColorTable;
class CLineStyleTable;
class CPatternManager;

struct CLibraryState {
    CLibraryState();
    ~CLibraryState();
    CLibraryState(const CLibraryState&) = delete;
    CLibraryState& operator=(const CLibraryState&) = delete;

    const void* moduleHandle = nullptr;  // set when the library is loaded
    CString attribFilePath;              // "Attrib.ini"
    CString lineTemplatePath;            // "template.lbt"
    CString appDataPath;
    int logPerInch = 1000000;
    int pageUnits = 1;  // 1 inches, 2 centimetres
    int displayLogPerInchX = 96;
    int displayLogPerInchY = 96;
    int screenWidth = 0;
    int screenHeight = 0;
    void* palette = nullptr;
    bool customCursor = false;
    int pictureFillPage = 0;      // 1: the combined page shows the picture cover modes
    int customPatternPicker = 1;  // 1: the pattern picker offers "&Custom..."
    double drawingScale = 1.0;
    double outputResolution = 96.0;  // dots per inch
    shr::Vec2d patternOrigin;
    double lineWidthFactor = 0.001;  // lines at their width on paper until a drawing sets its own
    bool offsetBeforeScaling = false;
    std::unique_ptr<CColorTable> colorTable;
    std::unique_ptr<CLineStyleTable> lineStyleTable;
    // Owned; created, initialised and destroyed by the pattern-manager seam
    // in LibraryState.cpp.
    CPatternManager* patternManager = nullptr;
};

// The record, created on first use.
CLibraryState& GetLibraryState();

// Start-up: fixes the settings files and fills the shared tables.
// Null paths are looked up with LocateFile; `reserved` is ignored.
bool InitvtcomLib(const char16_t* reserved, const char16_t* attribFile, const char16_t* lineTemplateFile,
                  const char16_t* appDataPath, bool skipPatterns);

CColorTable* GetGlobalColorTable();
CLineStyleTable* GetGlobalLineStyleTable();
CPatternManager* GetPatternManager();

void SetLogPerInch(int logPerInch);
void SetPageUnits(int units);
void SetDisplayLogPerInch(CSize logPerInch);
// scale.x: drawing scale, scale.y: output resolution (dpi); offset: pattern
// origin; lineWidthFactor; offsetBeforeScaling.
void SetDrawingScale(shr::Vec2d scale, shr::Vec2d offset, double lineWidthFactor, bool offsetBeforeScaling);
// The line-width factor of a drawing: pens take a line's width (thousandths
// of an inch) times the factor as inches on the device, so that a line
// keeps its width on paper, magnified as the drawing is. The drawing's
// device pixels per logical unit, the logical units per inch and the
// device's resolution (dots per inch) give the magnification; a drawing at
// paper size gets 0.001. 0 (the thinnest lines) without a resolution.
double LineWidthFactorFor(double pixelsPerLogical, double logPerInch, double dpi);
void SetPalette(void* palette);
bool CustomCursor();

void EnableErrorOutput();
void DisableErrorOutput();
bool ErrorOutputEnabled();

}  // namespace plvc
