// What the tablet calibration wizard needs of the program around it: the
// document it calibrates, the user's settings and the digitizing tablet.
// The command that opens the wizard implements it over the document and
// hands it to the sheet; tests give a double of their own.
#pragma once

#include <mfc/CString.h>
#include <mfc/Geometry.h>
#include <mfcwnd/WinDefs.h>
#include <plotix_geom/DPoint2.h>
#include <winapi/wintypes.h>

class CCalibrationObject;
class CMarkerAttr;
class CWnd;

// The number of tablet buttons whose functions the wizard shows.
constexpr int kTabletWizardButtonCount = 16;

// One tablet packet as the wizard reads it: the pen's place in tablet
// units, the button number and whether the packet is that button's press.
struct TabletWizardPacket {
    int x = 0;
    int y = 0;
    int button = 0;
    bool buttonDown = false;
};

class ITabletWizardHost {
public:
    virtual ~ITabletWizardHost() = default;

    // ---- the document
    // The decimals of shown numbers; the fourth page sets them at once.
    virtual int GetDecimals() const = 0;
    virtual void SetDecimals(int decimals) = 0;
    // The largest extent of the project limits: the tolerances' ceiling.
    virtual double GetLimitsMaxExtent() const = 0;
    // The map-coordinate extents of all objects; false without objects.
    virtual bool GetObjectExtents(DRect& extents) const = 0;
    // The document's calibration in force (the wizard edits a copy).
    virtual const CCalibrationObject& GetCurrentCalibration() const = 0;
    // What the preview's markers are tagged and drawn with.
    virtual int GetPrimaryIdField() const = 0;
    virtual int GetCurrentLayerId() const = 0;
    virtual int GetLogPerInch() const = 0;

    // ---- numbers in fields
    // The number with the decimals ("%.Nlf"; 2 outside 0 to 9).
    virtual CString FormatFixed(int decimals, double value) const = 0;
    // The page units (2 centimetres) and the length spins' measure system.
    virtual int GetPageUnits() const = 0;
    virtual int GetSpinPageUnits() const = 0;
    // Reads a dialog field as a number and checks it with a range op;
    // with report, an error about the field on failure.
    virtual bool ReadDlgNumber(CWnd* dialog, int id, double* out, int op, double lo, double hi, bool report) const = 0;

    // ---- the user's settings
    virtual int GetSettingInt(const char16_t* section, const char16_t* key, int defaultValue) = 0;
    virtual void SetSettingInt(const char16_t* section, const char16_t* key, int value) = 0;
    // The marker style of calibration points.
    virtual void LoadDefaultCalibMarkerAttr(CMarkerAttr& attr) = 0;
    virtual bool GetAliasLines() = 0;
    virtual bool GetAliasText() = 0;

    // ---- the tablet
    // The tablet's output extents; 0 by 0 without a tablet.
    virtual CSize GetTabletExtents() = 0;
    // Packets go to the window while the tablet is active.
    virtual void ActivateTablet(HWND window) = 0;
    virtual void DeactivateTablet() = 0;
    // The message that announces a packet (serial in wParam, context in lParam).
    virtual UINT GetPacketMessage() const = 0;
    // The packet of an announcement; false when the tablet has none.
    virtual bool GetTabletPacket(WPARAM serial, LPARAM context, TabletWizardPacket& packet) = 0;
    // The functions a tablet button can have, by code, and their list texts.
    virtual int GetButtonFunctionCount() const = 0;
    virtual CString GetButtonFunctionText(int code) const = 0;
};
