// The georeference of a calibration, its serializable warp equation, the
// projection wrapper and the UTM zone table.
#pragma once

#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>

#include <commonlib/GString.h>
#include <crskernel/Projection.h>
#include <crskernel/UTMZone.h>
#include <crskernel/Warp.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>

// The warp computed from calibration control points.
class CGeoRef {
public:
    CGeoRef() = default;
    ~CGeoRef() = default;

    // Discards the installed warp.
    void ResetGeoRef();
    // Installs the warp definition (method and control points). A definition
    // that cannot be fitted is an internal error naming the problem; the
    // georeference is then empty.
    void RefCreateSystem(const gcs::WarpDef& def);
    // Source to world, in place; false when a point could not be warped
    // (it becomes HUGE_VAL, HUGE_VAL).
    bool RefForward(DPoint2* pts, int n) const;
    void RefGetHandleInfo(gcs::WarpDef& def) const;
    // The total (RMS) and n per-point residuals; nothing when n <= 0.
    void RefComputeError(double* total, double* perPoint, int n) const;
    bool ActiveGeoRef() const { return true; }
    // A warp is installed (RefCreateSystem succeeded since the last reset).
    bool IsInstalled() const { return m_transformer.HasSystem(); }

private:
    gcs::WarpTransformer m_transformer;
};

// The warp equation kept inside a calibration: type 1 applies the matrix,
// type 2 the six affine coefficients, any other type nothing.
class CGeoEquation : public CObject {
    DECLARE_SERIAL(CGeoEquation)
public:
    CGeoEquation();
    explicit CGeoEquation(const DMat3& m);
    explicit CGeoEquation(const double coeff[6]);
    CGeoEquation(const CGeoEquation& o);
    CGeoEquation& operator=(const CGeoEquation& o);
    ~CGeoEquation() override;

    // Stored form: the matrix (128 bytes), type, the six coefficients, the
    // set flag: 184 bytes.
    void Serialize(CArchive& ar) override;
    virtual void AssertValid() const;
    virtual void Dump() const;

    // In place; always true.
    bool RefForward(DPoint2* pts, int n);
    double GetCoeff(int i) const;

    DMat3 m_mat;
    double m_coeff[6] = {0, 0, 0, 0, 0, 0};
    int m_type = 0;
    int m_set = 0;  // 1 when built from a matrix or coefficients
};

// A map projection between geographic degrees and projected units.
class CProjection {
public:
    CProjection() = default;
    CProjection(const CProjection&) = default;
    CProjection& operator=(const CProjection&) = default;
    ~CProjection() = default;

    // Flushes, then installs the definition when its method is above 2. A
    // definition that the projection library refuses is an internal error
    // naming the reason; the projection is then left flushed.
    void ProjCreateProjection(const gcs::ProjectionDef& def);
    bool ProjCheckParams(const gcs::ProjectionDef& def, shr::GString& message) const;
    // In place; false when a point cannot be plotted.
    bool ProjForward(DPoint2* pts, int n);
    bool ProjInverse(DPoint2* pts, int n);
    bool ProjSupportClipping() const;
    // True when every longitude, latitude point lies in the projection's valid area.
    bool PtsInProjection(const DPoint2* pts, int n) const;
    void TraceDebug() const {}

private:
    gcs::Projector m_projector;
};

// Names of the 120 UTM zones and the zone of a longitude.
class CProjInterface : public CObject {
public:
    void Serialize(CArchive& ar) override;
    virtual void AssertValid() const;
    virtual void Dump() const;

    // "Zone 01N (180 W to 174 W)" ...; empty outside 0 to 119.
    static CString GetUTMZoneName(pgcs::UTMZoneType z);
    // The first zone of the hemisphere with cm - 3 <= lon < cm + 3; 0 when none.
    static pgcs::UTMZoneType GetZoneFromLon(double lon, bool south);
};
