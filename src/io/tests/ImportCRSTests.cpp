// An untouched document takes over the imported limits, scale and system;
// a document in use keeps its own.
#include "IoTestSupport.h"

TEST_F(ImportTest, AnUntouchedDocumentTakesTheImportedLimitsAndScale)
{
    // The limits are the import's with a tenth of its extent added on each side: 0 to 1000 becomes
    // -100 to 1100. A zero width at x = 100 is first opened by 5 % to 95 and 105, then widened to
    // 94 and 106. The scale is a tenth of the longer side for both axes, except in the last case,
    // 5 by 1000, where each axis takes a tenth of its own side.
    struct Case {
        const char* what;
        DRect bounds;  // left, top, right, bottom
        double xmin, xmax, ymin, ymax, xScale, yScale;
    } cases[] = {
        {"wider than tall", DRect(0, 500, 1000, 0), -100, 1100, -50, 550, 100, 100},
        // A horizontal line at y = 5: the height becomes the width.
        {"zero height", DRect(10, 5, 20, 5), 9, 21, -1, 11, 1, 1},
        {"zero width", DRect(100, 50, 100, 0), 94, 106, -5, 55, 5, 5},
        // At coordinate 0 the 5 % move nothing: half the height on each side.
        {"zero width at 0", DRect(0, 100, 0, 0), -60, 60, -10, 110, 10, 10},
        {"taller than wide, thin", DRect(0, 1000, 5, 0), -0.5, 5.5, -100, 1100, 0.5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts on a new document, since one that has adopted limits would carry them
        // into the next.
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        CImport import(doc.get());
        import.SetImportBounds(c.bounds);
        import.MatchDocumentToImport();
        EXPECT_TRUE(import.IsDocumentAdopted());
        EXPECT_DOUBLE_EQ(doc->m_Xmin, c.xmin);
        EXPECT_DOUBLE_EQ(doc->m_Xmax, c.xmax);
        EXPECT_DOUBLE_EQ(doc->m_Ymin, c.ymin);
        EXPECT_DOUBLE_EQ(doc->m_Ymax, c.ymax);
        EXPECT_DOUBLE_EQ(doc->m_XUnits, c.xScale);
        EXPECT_DOUBLE_EQ(doc->m_YUnits, c.yScale);
        EXPECT_GT(doc->m_XUnits, 0);
    }
}

TEST_F(ImportTest, TheDocumentKeepsItsLimitsForTheRefusals)
{
    // Each prepare gives the new document one reason to keep its limits. The last changes nothing,
    // because there the refusal comes from the bounds: a point has no extent in either direction
    // to take a scale from.
    struct Case {
        const char* what;
        std::function<void(CPlotixDoc&)> prepare;
        DRect bounds;
    } cases[] = {
        {"objects", [this](CPlotixDoc&) { AddLine(0); }, DRect(0, 10, 10, 0)},
        {"calibration", [](CPlotixDoc& d) { d.GetTabCalib().m_XAxisType = AXIS_LOGARITHMIC; }, DRect(0, 10, 10, 0)},
        {"locked limits", [](CPlotixDoc& d) { d.m_PreserveLimitsOnImport = 1; }, DRect(0, 10, 10, 0)},
        {"a single point", [](CPlotixDoc&) {}, DRect(5, 5, 5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        c.prepare(*doc);
        // Read after prepare, so that only a change made by the import counts as one.
        const double xmax = doc->m_Xmax;
        CImport import(doc.get());
        import.SetImportBounds(c.bounds);
        import.MatchDocumentToImport();
        EXPECT_FALSE(import.IsDocumentAdopted());
        EXPECT_EQ(doc->m_Xmax, xmax);
    }
}

TEST_F(ImportTest, AGeographicImportSetsBothUnitCodes)
{
    CImport import(doc.get());
    vtio::TrCRS crs(std::make_shared<gcs::GCSDef>(MakeGeographicDef(*gcs::GCSKnownDatumsList::Instance().Get(0))));
    // The system is handed over directly, as if a filter had sent it, with no file involved.
    EXPECT_TRUE(import.DispatchTransferObject(crs));
    EXPECT_TRUE(import.IsSystemFound());
    // The path does not exist, yet the call succeeds: the system received above already answers
    // the question. That is also why the count of system prompts at the end is 0.
    EXPECT_TRUE(import.LoadSideFileCRS(u"/nonexistent/data.dxf"));
    EXPECT_EQ(import.GetIncomingFlag(), 1);
    import.SetImportBounds(DRect(15, 50.1, 15.1, 50));
    import.MatchDocumentToImport();
    const CCalibrationObject& calib = doc->GetTabCalib();
    // Both codes have to be set, the one for the calibration and the one for the document, since
    // the bounds are degrees of longitude and latitude.
    EXPECT_EQ(calib.GetProjCalib().GetCalibUnits(), CALIB_LATLONG);
    EXPECT_EQ(calib.GetProjCalib().GetDocUnits(), CALIB_LATLONG);
    EXPECT_EQ(calib.m_UseCoordSys, 1);
    EXPECT_TRUE(calib.GetProjCalib().GetGCSDef().IsGeographicSystem());
    EXPECT_EQ(prompts.systemAsked, 0);
}
