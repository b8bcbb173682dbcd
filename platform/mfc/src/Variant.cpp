/*
 * Compares two variants: the tags must match, then the member the tag selects decides, with no
 * conversion between types.
 */
#include <mfc/Variant.h>

bool _variant_t::operator==(const _variant_t& other) const
{
    if (vt != other.vt) return false;
    switch (vt) {
    case VT_EMPTY: return true;
    case VT_BSTR: return bstrVal == other.bstrVal;
    case VT_R8: return dblVal == other.dblVal;
    case VT_R4: return fltVal == other.fltVal;
    // Any nonzero value counts as true, so -1 equals 1.
    case VT_BOOL: return (boolVal != 0) == (other.boolVal != 0);
    case VT_I2: return iVal == other.iVal;
    case VT_I4:
    case VT_INT: return lVal == other.lVal;
    case VT_UI4:
    case VT_UINT: return ulVal == other.ulVal;
    default: return llVal == other.llVal;
    }
}
