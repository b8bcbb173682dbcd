// The two pages of the "LAS Export" sheet: "Well Info" (the texts of the
// WELL section) and "Curve Info" (depth range, step and units, the NULL
// value, the OTHER comments, and the data-attribute fields that name each
// curve, give its unit and its description). The Curve Info page checks
// the range when the operator leaves it (CheckDepthRange below holds the
// rules without the window).
#pragma once

#include <mfcwnd/Controls.h>
#include <mfcwnd/PropertySheet.h>

class CPlotixDoc;

class CLASWellInfo : public CPropertyPage {
    DECLARE_DYNCREATE(CLASWellInfo)
public:
    CLASWellInfo();

    CString m_strCompany;
    CString m_strWell;
    CString m_strField;
    CString m_strLocation;
    CString m_strProvince;
    CString m_strCounty;
    CString m_strState;
    CString m_strCountry;
    CString m_strService;
    CString m_strDate;
    CString m_strWellID;
    CString m_strAPI;
    CString m_strLatitude;
    CString m_strLongitude;
    CString m_strMisc1;
    CString m_strMisc2;
    CString m_strMisc3;
    CString m_strMisc4;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// The outcome of the range rules: 0, or the message that refuses the range.
// The step turns negative for a downward range (start above end); `count`
// is (end - start) / step.
enum class DepthRangeCheck { Ok, Equal, LogAxis, OnePoint, TooMany, Ask };
DepthRangeCheck CheckDepthRange(double start, double end, double& step, bool logDepthAxis, double& count);

class CLASCurvInfo : public CPropertyPage {
    DECLARE_DYNCREATE(CLASCurvInfo)
public:
    // Above this many samples the operator is asked; above the limit the range is refused.
    static constexpr double kAskSamples = 40000;
    static constexpr double kMaxSamples = 10000000;
    // The NULL value's range.
    static constexpr double kNullMin = -9999999999.0;
    static constexpr double kNullMax = 999999999.0;

    CLASCurvInfo();
    // The document whose fields fill the curve boxes and whose calibration
    // tells the logarithmic axes; none leaves the boxes empty.
    void SetDocument(CPlotixDoc* doc) { m_pDoc = doc; }

    double m_StartDepth = 1.0;
    double m_EndDepth = 1000.0;
    double m_Step = 0.0;
    CString m_strDepthUnits = u"M";
    int m_bUseXAxisForDepth = 0;
    CString m_strCurveType;
    CString m_strCurveUnits;
    CString m_strCurveDesc;
    double m_NullValue = -9999.0;
    CString m_strComments = u"None";

    CComboBox m_DepthUnits;
    CComboBox m_CurveType;
    CComboBox m_CurveUnits;
    CComboBox m_CurveDesc;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CPlotixDoc* m_pDoc = nullptr;
};

// The program's exchange of a double: shown as "%.12G"; a text that is no
// finite number reports MSG_INVALID_NUMBER and fails the exchange.
void DDX_Double(CDataExchange* dx, int id, double& value);
