// Undo records of document and view state that the step table builds: the
// view's zoom, the project limits, and the active tablet calibration with
// the limits around a reprojection, and the window colour.
#pragma once

#include "Undo.h"
#include "calib/CalibrationObject.h"

#include <commonlib/Color4b.h>

// The view's zoom factor and scroll origin; never marks the document modified.
class CUndoZoom : public CUndoRecord {
public:
    explicit CUndoZoom(CPlotixView* view);
    CUndoZoom(double zoom, int originX, int originY);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    bool MarksModified() const override { return false; }
    const char* GetRecordName() const override { return "CUndoZoom"; }

    double m_Zoom = 1.0;
    int m_OriginX = 0, m_OriginY = 0;
};

// The project limits and map units per inch.
struct ProjectLimitsState {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double xunits = 0, yunits = 0;
};

class CUndoProjLimits : public CUndoRecord {
public:
    explicit CUndoProjLimits(CPlotixDoc& doc);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoProjLimits"; }

    ProjectLimitsState m_State;

private:
    CPlotixDoc& m_Doc;
};

// A full copy of the active tablet calibration.
class CUndoCalibration : public CUndoRecord {
public:
    explicit CUndoCalibration(const CCalibrationObject& calib);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoCalibration"; }

    CCalibrationObject m_Calib;
};

// The active tablet calibration with the limits and map units per inch.
class CUndoReProject : public CUndoRecord {
public:
    explicit CUndoReProject(CPlotixDoc& doc);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoReProject"; }

    CCalibrationObject m_Calib;
    ProjectLimitsState m_State;

private:
    CPlotixDoc& m_Doc;
};

// The window colour: undo stores it as the user's setting and gives it to
// every view of the current document.
class CUndoPlotColor : public CUndoRecord {
public:
    explicit CUndoPlotColor(const shr::Color4b& color);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoPlotColor"; }

    shr::Color4b m_Color;
};
