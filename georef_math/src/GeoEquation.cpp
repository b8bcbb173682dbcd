/*
 * Holds a planar transformation in one of two forms, a matrix (type 1) or six affine coefficients
 * (type 2), and applies it to points in place. The constructors that take a form set the type,
 * RefForward branches on it, and Serialize stores both forms whichever is active.
 */
#include <plotix_geom/GeoRef.h>

#include "GeomErrors.h"

#include <mfc/CArchive.h>

#include <algorithm>

IMPLEMENT_SERIAL(CGeoEquation, CObject, 0)

CGeoEquation::CGeoEquation() = default;

CGeoEquation::CGeoEquation(const DMat3& m) : m_mat(m), m_type(1), m_set(1) {}

CGeoEquation::CGeoEquation(const double coeff[6]) : m_type(2), m_set(1)
{
    std::copy(coeff, coeff + 6, m_coeff);
}

CGeoEquation::CGeoEquation(const CGeoEquation& o) : CObject()
{
    *this = o;
}

CGeoEquation& CGeoEquation::operator=(const CGeoEquation& o)
{
    m_mat = o.m_mat;
    std::copy(o.m_coeff, o.m_coeff + 6, m_coeff);
    m_type = o.m_type;
    m_set = o.m_set;
    return *this;
}

CGeoEquation::~CGeoEquation() = default;

void CGeoEquation::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_mat << m_type;
        for (double c : m_coeff) ar << c;
        ar << m_set;
    } else {
        // Read whole before taking anything, so a short record changes nothing.
        DMat3 mat;
        int type = 0, set = 0;
        double coeff[6];
        // The order must mirror the storing branch: matrix, type, six coefficients, set flag.
        ar >> mat >> type;
        for (double& c : coeff) ar >> c;
        ar >> set;
        m_mat = mat;
        m_type = type;
        std::copy(coeff, coeff + 6, m_coeff);
        m_set = set;
    }
}

void CGeoEquation::AssertValid() const {}

void CGeoEquation::Dump() const {}

bool CGeoEquation::RefForward(DPoint2* pts, int n)
{
    if (!pts || n <= 0) return true;
    if (m_type == 1) {
        m_mat.Transform(pts, pts, n);
    } else if (m_type == 2) {
        const double* c = m_coeff;
        for (int i = 0; i < n; ++i) {
            const double x = pts[i].x, y = pts[i].y;
            // With c = {2, 0, 10, 0, 3, 5} the point (1, 1) becomes (12, 8).
            pts[i] = DPoint2(c[0] * x + c[1] * y + c[2], c[3] * x + c[4] * y + c[5]);
        }
    }
    // A type other than 1 or 2 leaves the points as they are, which also counts as success.
    return true;
}

double CGeoEquation::GetCoeff(int iPos) const
{
    GEOM_PASSERT(iPos < 6);
    GEOM_PASSERT(iPos >= 0);
    return m_coeff[iPos];
}
