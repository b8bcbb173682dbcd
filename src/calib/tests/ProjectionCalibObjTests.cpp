// The coordinate-system part of a calibration: copies, comparison and the
// name of its system.
#include "CalibTestSystems.h"
#include "calib/ProjectionCalibObj.h"

#include <plotix_geom/Units.h>

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

using namespace calibtest;

TEST(ProjectionCalibObj, ProjectionPartCopiesComparesAndNamesItsSystem)
{
    CProjectionCalibObj a = PartOf(Utm33());
    EXPECT_EQ(a.GetKind(), 1);
    EXPECT_EQ(a.GetProjectionMethod(), gcs::PROJ_METHOD_UTM);
    EXPECT_EQ(a.m_HasProjection, 1);
    EXPECT_EQ(a.GetDisplayName(), CString(u"WGS 84 / UTM zone 33N"));
    CProjectionCalibObj b;
    EXPECT_EQ(b.GetKind(), 0);
    EXPECT_EQ(b.GetProjectionMethod(), gcs::PROJ_METHOD_LATLONG);
    EXPECT_TRUE(a != b);
    b = a;
    EXPECT_TRUE(a == b);
    b.SetDocUnits(CALIB_FEET);
    EXPECT_TRUE(a != b);

    // A system without a datum gets WGS 84; one without a name is named.
    gcs::GCSDef bare;
    const gcs::ProjectionDef latLon(gcs::PROJ_METHOD_LATLONG);
    bare.SetProjection(&latLon);
    CProjectionCalibObj c = PartOf(bare);
    EXPECT_TRUE(c.GetGCSDef().GetDatum().CompareParameters(Wgs84()));
    EXPECT_EQ(c.GetDisplayName(), CString(u"User Defined Projection"));
    EXPECT_EQ(c.GetCalibUnits(), CALIB_LATLONG);

    // A missing name and a system that is neither projected nor geographic.
    CProjectionCalibObj unnamed;
    EXPECT_THROW(unnamed.GetDisplayName(), shr::Exception);
    gcs::GCSDef none;
    const gcs::ProjectionDef method0(gcs::PROJ_METHOD_NONE);
    none.SetProjection(&method0);
    const gcs::ProjectionDef local(gcs::PROJ_METHOD_LOCAL);
    gcs::GCSDef localDef;
    localDef.SetProjection(&local);
    localDef.SetName(u"Local");
    CProjectionCalibObj d;
    d.SetGCSDef(localDef);  // a local system has no earth projection: units stay
    EXPECT_EQ(d.GetCalibUnits(), CALIB_NONE);
    EXPECT_EQ(d.m_HasProjection, 0);
}
