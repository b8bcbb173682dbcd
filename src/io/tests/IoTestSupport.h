// A document, recorded message boxes and scripted answers of the import's
// prompts for the import tests, with the fixtures written by GDAL's tools.
#pragma once

#include "OgrInfoReport.h"

#include <gtest/gtest.h>

#include "doc/tests/AppFixture.h"

#include "io/Import.h"
#include "io/ImportPrompts.h"

#include "doc/ProjectLimits.h"

#include "calib/CalibrationObject.h"
#include "objects/DrawPolyline.h"

#include <crskernel/KnownSystems.h>

#include <plotix_err/Presenter.h>
#include <plotix_test/Calibration.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

class ImportDatDlgAccess;

namespace io_test {

// Logical units of one inch of the page.
constexpr double kInch = 1000000.0;

// The calibration's system becomes UTM zone 33 on WGS 84.
inline void UseUtm33(CCalibrationObject& calib)
{
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    calib.m_UseCoordSys = 1;
}

// A polyline through points given in inches of the page, on the current
// layer, with a slot for each data field.
inline CDrawPolyline* AddPagePolyline(CPlotixDoc& doc, std::vector<DPoint2> pts)
{
    for (DPoint2& p : pts) p = DPoint2(p.x * kInch, p.y * kInch);
    auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                        doc.GetDefaultLineAttr(), static_cast<BYTE>(doc.GetCurrentLayerId()));
    doc.m_DispList.AddObjectToLayer(line);
    line->SetAttributeCount(doc.GetFieldCount(), nullptr);
    return line;
}

// The files that this process writes hold at most so many bytes while it
// lives, as on a disk that has so many left: a write beyond fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = std::min(bytes, m_old.rlim_max);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_signal)(int) = SIG_DFL;
};

// The address space this process holds now, in bytes: a child that is
// given a limit above it measures what one operation may take.
inline rlim_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

}  // namespace io_test

// The answers of the operator, and what was asked.
struct ScriptedPrompts : IImportPrompts {
    std::vector<CString> files;       // none: the Open dialog is cancelled
    int filterChoice = -2;            // -2: the Select Format dialog is cancelled
    bool assignSystem = true;         // OK in Assign Coordinate System, keeping the calibration
    std::function<void(CCalibrationObject&)> chooseSystem;
    std::function<int(CImportDatDlg&)> dataFile;  // none: the dialog is cancelled
    int filterAsked = 0, systemAsked = 0, dataFileAsked = 0;

    bool ChooseFiles(const CString&, std::vector<CString>& paths) override
    {
        paths = files;
        return !files.empty();
    }
    bool ChooseFilter(const CString&, const vtio::IoFilterList&, const vtio::IoFilterList&, int& chosen) override
    {
        ++filterAsked;
        chosen = filterChoice;
        return filterChoice != -2;
    }
    bool AssignCoordinateSystem(CCalibrationObject& calib) override
    {
        ++systemAsked;
        if (assignSystem && chooseSystem) chooseSystem(calib);
        return assignSystem;
    }
    int RunDataFileDialog(CImportDatDlg& dlg) override
    {
        ++dataFileAsked;
        return dataFile ? dataFile(dlg) : IDCANCEL;
    }
};

class ImportTest : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        ResetProject(*doc);
        previousPresenter = plotix_err::SetMessagePresenter(&presenter);
        plotix_err::CErrorReporter::Instance().SetFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
        SetImportPrompts(&prompts);
    }
    void TearDown() override
    {
        SetImportPrompts(nullptr);
        // A repeat that the reporter held back (the program's main window
        // shows it when it takes the posted flush; a test has none) is this
        // case's, not the next one's.
        plotix_err::CErrorReporter::Instance().FlushRepeatedMessages();
        plotix_err::SetMessagePresenter(previousPresenter);
        DocTest::TearDown();
    }
    void Allow() { plotix_err::CErrorReporter::Instance().AllowRepeatedMessages(); }
    static CString Fixture(const std::string& name) { return CString::FromUtf8(fixtures::kFixtures + "/" + name); }
    static std::string WriteTemp(const std::string& name, const std::string& text)
    {
        const std::string path = ::testing::TempDir() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs File Import on the file as the command does.
    void RunImport(const CString& path)
    {
        Allow();
        prompts.files = {path};
        RunImportCommand(*doc);
    }
    std::vector<CString> LayerNames() const
    {
        std::vector<CString> names;
        for (const auto& l : doc->GetLayerList()) names.push_back(l->GetName());
        return names;
    }
    std::vector<CString> FieldNames() const
    {
        std::vector<CString> names;
        for (int i = 0; i < doc->m_DataListMgr.GetFieldCount(); ++i) names.push_back(doc->m_DataListMgr.GetFieldName(i));
        return names;
    }

    ScriptedPrompts prompts;
    plotix_test::RecordingPresenter presenter;
    plotix_err::IMessagePresenter* previousPresenter = nullptr;
};
