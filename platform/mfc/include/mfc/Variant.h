// The automation variant as the program uses it: a tagged value of one of
// the common kinds, text held as CString.
#pragma once

#include <mfc/CString.h>

using VARTYPE = unsigned short;
// These match the type codes of Windows automation, so the gaps between them are not free for new
// kinds.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;

using VARIANT_BOOL = short;
// True has all bits set, so test a VARIANT_BOOL against zero, not against 1.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The tag vt tells which union member to read; text sits outside the union in bstrVal.
// Constructors clear llVal before setting a narrower member, so the bytes that member does not
// cover stay zero.
class _variant_t {
public:
    _variant_t() : vt(VT_EMPTY), llVal(0) {}
    _variant_t(short v) : vt(VT_I2), llVal(0) { iVal = v; }
    _variant_t(int v) : vt(VT_INT), llVal(0) { intVal = v; }
    // A type other than VT_I4 is stored as VT_INT, whatever was asked. The value is narrowed to
    // LONG. A plain int is tagged VT_INT, so the same number can carry different tags.
    _variant_t(long v, VARTYPE type = VT_I4) : vt(type == VT_I4 ? VT_I4 : VT_INT), llVal(0) { lVal = static_cast<LONG>(v); }
    _variant_t(unsigned int v) : vt(VT_UINT), llVal(0) { uintVal = v; }
    _variant_t(unsigned long v) : vt(VT_UI4), llVal(0) { ulVal = static_cast<ULONG>(v); }
    _variant_t(long long v) : vt(VT_I8), llVal(v) {}
    _variant_t(unsigned long long v) : vt(VT_UI8), llVal(0) { ullVal = v; }
    _variant_t(float v) : vt(VT_R4), llVal(0) { fltVal = v; }
    _variant_t(double v, VARTYPE type = VT_R8) : vt(VT_R8), llVal(0) { dblVal = v; }
    _variant_t(bool v) : vt(VT_BOOL), llVal(0) { boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
    _variant_t(const char16_t* s) : vt(VT_BSTR), llVal(0), bstrVal(s) {}
    _variant_t(const CString& s) : vt(VT_BSTR), llVal(0), bstrVal(s) {}

    bool operator==(const _variant_t& other) const;

    VARTYPE vt;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
    };
    CString bstrVal;  // the text of VT_BSTR
};
using VARIANT = _variant_t;
using COleVariant = _variant_t;
