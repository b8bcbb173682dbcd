// A document fixture for the project-file tests: the file version in effect
// answered from the document, the reporter's boxes recorded, a scratch
// folder, and a small project with lines, a polygon, layers, fields and
// schemes.
#pragma once

#include <gtest/gtest.h>

#include "AppFixture.h"
#include <plotix_test/ByteWriter.h>

#include "doc/ProjectFile.h"
#include "doc/ProjectLimits.h"

#include "objects/DrawPolygon.h"
#include "objects/Schemes.h"

#include "doc/DocAttrServices.h"
#include "objects/AttrServices.h"
#include <commonlib/Logger.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using plotix_test::RecordingPresenter;

// A file's bytes (none when it cannot be read), and bytes written as a file.
inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators copy raw bytes without skipping whitespace. If the file did not
    // open, the first iterator already equals the end one, so a missing file and an empty file
    // give the same result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read back as soon as the function returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ProjectTest : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        plotix::SetAttrServices(&services);
        // The presenter in place before the test is kept so that TearDown can put it back.
        previousPresenter = plotix_err::SetMessagePresenter(&presenter);
        // The reporter is a single instance shared by the tests in the process, so its memory of
        // shown messages must not carry over from an earlier test.
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        ResetProject(*doc);
        // Process id and test name together keep test processes running at the same time out of
        // each other's folder.
        dir = std::filesystem::temp_directory_path() /
              ("plotix-pjt-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left a folder of the same name, so it is removed before
        // a new one is created.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // Undoes SetUp in reverse order. The presenter and the services are members of this fixture
    // and were registered by address, so both must be unregistered before the fixture is
    // destroyed.
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        plotix_err::SetMessagePresenter(previousPresenter);
        plotix::SetAttrServices(nullptr);
        DocTest::TearDown();
    }

    // A fresh document to load into (the old one goes).
    CPlotixDoc& NewDoc()
    {
        // The old document is destroyed before the new one is built. Assigning directly would
        // construct the second while the first still exists. References into the old document,
        // such as the one UseSystem returns, end here.
        doc.reset();
        doc = std::make_unique<CPlotixDoc>();
        return *doc;
    }
    // Replaces the document even when loading then fails. The presenter is cleared first, so the
    // texts it holds afterwards belong to this load alone.
    bool Load(const Bytes& bytes)
    {
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        presenter.Clear();
        return projectfile::LoadBytes(NewDoc(), bytes.data(), bytes.size(), u"test.pjt");
    }
    std::string PathOf(const char* name) const { return (dir / name).string(); }
    // The current calibration in the system, active, in the given units.
    CCalibrationObject& UseSystem(const gcs::GCSDef& def, int units)
    {
        CCalibrationObject& calib = doc->GetTabCalib();
        calib.GetProjCalib().SetGCSDef(def);
        calib.m_UseCoordSys = 1;
        calib.m_CoordSysActive = 1;
        calib.SetCalibUnits(units);
        return calib;
    }

    // Two polylines and a polygon on two layers, fields, and two schemes.
    void BuildSmallProject()
    {
        auto second = std::make_shared<CLayer>(BYTE{2});
        second->SetName(u"Wells");
        second->SetFormatField(u"Depth");
        doc->m_LayerList.push_back(second);
        // The field count comes first because the two calls after it fill slots 0 and 1. The
        // layer's format field and the z-level field refer to "Depth" by name, so the spellings
        // must agree.
        doc->m_DataListMgr.SetFieldCount(2);
        doc->m_DataListMgr.SetField(0, {u"Name", 0});
        doc->m_DataListMgr.SetField(1, {u"Depth", 2});
        doc->m_DataListMgr.m_ZLevelField = u"Depth";
        doc->m_DataListMgr.m_PrimaryIdField = u"Name";

        const DPoint2 a[3] = {{10e6, 10e6}, {12e6, 11e6}, {15e6, 19e6}};
        const DPoint2 b[2] = {{11e6, 12e6}, {19e6, 18e6}};
        // The ring is closed by repeating its first point, hence four points for a triangle.
        const DPoint2 ring[4] = {{11e6, 11e6}, {13e6, 11e6}, {13e6, 13e6}, {11e6, 11e6}};
        doc->m_DispList.AddTail(MakeWorldLine(a, 3, 1));
        CDrawObject* wells = MakeWorldLine(b, 2, 2);
        // Attribute slots follow the field order above: slot 0 holds the Name and slot 1 the
        // Depth.
        wells->SetAttributeCount(2, nullptr);
        wells->SetAttribute(0, u"W-1");
        wells->SetAttribute(1, u"12.5");
        doc->m_DispList.AddTail(wells);
        DPoint2 real[4];
        // The polygon takes logical and world points as separate arrays, so the world ones are
        // derived here with the document's current matrix.
        for (int i = 0; i < 4; ++i) real[i] = doc->m_LogToWorld.Transform(ring[i]);
        CLineAttr line;
        line.m_width = 2000;
        CFillAttr fill;
        fill.m_patternIndex = 1;
        doc->m_DispList.AddTail(CDrawPolygon::CDrawPolygonFromArrays(ring, real, 4, line, fill, 1, 1, nullptr));

        auto* keyword = new CSchemeKeyWord;
        keyword->m_Name = u"Layer - 1";
        // This keyword is the Name value of the second polyline, and the range of 0 to 100 below
        // contains its Depth of 12.5.
        keyword->m_Items.AddTail(new CSchemeKeyWordItems(u"W-1"));
        auto* range = new CSchemeRange;
        range->m_Name = u"Wells";
        range->m_Items.AddTail(new CSchemeRangeItems(0, 100));
        doc->m_SchemeList.AddScheme(keyword);
        doc->m_SchemeList.AddScheme(range);
    }
    // Copies the logical points and converts the copy in place, so the caller's array stays
    // untouched. The width depends on the layer, 1000 on layer 1 and 2000 on layer 2, which lets
    // the two lines be told apart. The caller adds the result to the display list.
    CDrawPolyline* MakeWorldLine(const DPoint2* logical, int n, BYTE layer)
    {
        std::vector<DPoint2> real(logical, logical + n);
        doc->LogicalToWorld(real.data(), n);
        CLineAttr line;
        line.m_width = 1000 * layer;
        return CDrawPolyline::CDrawPolylineFromArrays(logical, real.data(), n, line, layer);
    }

    CDocAttrServices services;
    RecordingPresenter presenter;
    plotix_err::IMessagePresenter* previousPresenter = nullptr;
    std::filesystem::path dir;
};
