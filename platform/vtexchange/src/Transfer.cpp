/*
 * Gives transfer objects a run-time type as records linked from each type to its base, which
 * IsTypeOf follows. It also turns a text's angle and scale into matrix terms and back, and gives
 * the byte size of a lattice sample.
 */
#include <vtexchange/TrCell.h>
#include <vtexchange/TrObjects.h>

#include <cmath>

namespace vtio {

bool IsTypeOf(TrTypeId type, TrTypeId base)
{
    // Records are compared by address, not by name. A type counts as its own base, and a null type
    // gives false.
    for (; type; type = type->base)
        if (type == base) return true;
    return false;
}

TrBase::~TrBase() = default;

TrTypeId TrBase::GetClassTypeId()
{
    // One record serves the whole run, so its address can stand for the type; the null base ends
    // IsTypeOf's walk.
    static const TrTypeInfo info{"TrBase", nullptr};
    return &info;
}

TrTypeId TrBase::GetTypeId() const { return GetClassTypeId(); }

VTIO_IMPLEMENT_TRANSFER_TYPE(TrCellFmt, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrCell, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrPen, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrBrush, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrInitGraphicsImp, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrCRS, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrRectangle, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrEllipse, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrPolyline, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrPolygon, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrFont, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrText, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrMarkerSet, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrImage, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrNamedIds, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrLayer, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrMetadata, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrObjectStart, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrInitWksExp, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrPhase, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrLattice, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrUniformLattice, TrLattice)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrLatticeScan, TrBase)
VTIO_IMPLEMENT_TRANSFER_TYPE(TrFaultInfo, TrBase)

TrText::TrText() { SetRotationAndScale(0.0, 1.0); }

void TrText::SetRotationAndScale(double radians, double scale)
{
    // Clears every term first, so anything else the matrix held is lost.
    for (double& v : matrix) v = 0.0;
    const double c = std::cos(radians) * scale, s = std::sin(radians) * scale;
    // A quarter turn at scale 2 gives about 0 here, -2 and 2 in the next two.
    matrix[0] = c;
    matrix[1] = -s;
    matrix[4] = s;
    matrix[5] = c;
    matrix[10] = 1.0;
    matrix[15] = 1.0;
}

void TrText::GetRotationAndScale(double& radians, double& scale) const
{
    // The angle comes back within -pi to pi: 3pi/2 returns as -pi/2. A negative scale returns
    // positive, with the angle half a turn away.
    radians = std::atan2(matrix[4], matrix[0]);
    scale = std::hypot(matrix[0], matrix[4]);
}

std::size_t LatticeSampleSize(std::int32_t type)
{
    switch (type) {
    case LS_INT8: case LS_UINT8: return 1;
    case LS_INT16: case LS_UINT16: return 2;
    case LS_INT32: case LS_UINT32: case LS_FLOAT: return 4;
    case LS_INT64: case LS_DOUBLE: return 8;
    // Zero marks an unlisted code, so test for it before dividing by the size.
    default: return 0;
    }
}

}  // namespace vtio
