// The tablet calibration wizard as the document's Tablet Calibration
// command runs it: a host over the document, the user's settings and the
// tablet, and the exchange of the command's values with the sheet.
#pragma once

#include "calib/ui/TabletWizardHost.h"
#include "doc/DocDialogs.h"

#include <functional>

class CPlotixDoc;
class CWnd;

class CDocTabletWizardHost : public ITabletWizardHost {
public:
    explicit CDocTabletWizardHost(CPlotixDoc& doc) : m_Doc(doc) {}

    int GetDecimals() const override;
    void SetDecimals(int decimals) override;
    double GetLimitsMaxExtent() const override;
    bool GetObjectExtents(DRect& extents) const override;
    const CCalibrationObject& GetCurrentCalibration() const override;
    int GetPrimaryIdField() const override;
    int GetCurrentLayerId() const override;
    int GetLogPerInch() const override;

    CString FormatFixed(int decimals, double value) const override;
    int GetPageUnits() const override;
    int GetSpinPageUnits() const override;
    bool ReadDlgNumber(CWnd* dialog, int id, double* out, int op, double lo, double hi, bool report) const override;

    int GetSettingInt(const char16_t* section, const char16_t* key, int defaultValue) override;
    void SetSettingInt(const char16_t* section, const char16_t* key, int value) override;
    void LoadDefaultCalibMarkerAttr(CMarkerAttr& attr) override;
    bool GetAliasLines() override;
    bool GetAliasText() override;

    CSize GetTabletExtents() override;
    void ActivateTablet(HWND window) override;
    void DeactivateTablet() override;
    UINT GetPacketMessage() const override;
    bool GetTabletPacket(WPARAM serial, LPARAM context, TabletWizardPacket& packet) override;
    int GetButtonFunctionCount() const override;
    CString GetButtonFunctionText(int code) const override;

private:
    CPlotixDoc& m_Doc;
};

// Runs the wizard on the command's values: CALIB_WIZARD_FINISHED with the
// values taken back after Finish, else the sheet's result.
int RunTabletCalibrationWizard(CPlotixDoc& doc, TabletCalibValues& values, CWnd* parent,
                               std::function<void()> showHelp = {});
