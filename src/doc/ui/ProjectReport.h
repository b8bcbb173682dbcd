// The text reports of a project and of a calibration, written into the
// program's report window. They only read what they describe.
#pragma once

class CCalibrationObject;
class CPlotixDoc;
class CDocReportWindow;

class CPlotixReport {
public:
    explicit CPlotixReport(CPlotixDoc* doc);
    virtual ~CPlotixReport() = default;
    // Opens the report window, writes the report and shows it.
    void Show();
    void WriteReport(CDocReportWindow& report);

private:
    void WriteLayerInfo(CDocReportWindow& report);
    void WriteObjectInfo(CDocReportWindow& report);
    CPlotixDoc* m_pDoc;
};

class CPlotixCalibrationReport {
public:
    explicit CPlotixCalibrationReport(const CCalibrationObject* calib);
    virtual ~CPlotixCalibrationReport() = default;
    void Show();
    void WriteReport(CDocReportWindow& report);

private:
    const CCalibrationObject* m_pCalib;
};

// The RMS, method and point table of a calibrated calibration of at least
// 3 points; nothing otherwise.
void WriteCalibrationTable(CDocReportWindow& report, const CCalibrationObject& calib);
