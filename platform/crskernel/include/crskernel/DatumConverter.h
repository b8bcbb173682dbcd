// Converts longitude, latitude (degrees) from one datum to another through
// PROJ: set both datums, Initialize, then Convert in place. Points that
// cannot be converted become HUGE_VAL, HUGE_VAL and are reported by
// CheckUnplottableResult until the next conversion.
#pragma once

#include <crskernel/GCSDef.h>

#include <commonlib/GString.h>
#include <commonlib/Vec2d.h>

struct PJconsts;

namespace gcs {

class DatumConverter {
public:
    DatumConverter() = default;
    ~DatumConverter();
    DatumConverter(const DatumConverter&) = delete;
    DatumConverter& operator=(const DatumConverter&) = delete;

    // Drops both datums and the prepared conversion.
    void Flush();
    void SetSourceDatum(const DatumDef& datum) { m_source = datum; }
    void SetDestDatum(const DatumDef& datum) { m_dest = datum; }
    // Prepares the conversion. False when a datum is not usable or PROJ
    // refuses the pair (GetLastError says why); Convert then leaves points
    // unchanged and reports them unplottable.
    bool Initialize();
    bool IsInitialized() const { return m_op != nullptr; }
    const shr::GString& GetLastError() const { return m_lastError; }

    void Convert(shr::Vec2d* pts, int n);
    bool CheckUnplottableResult() const { return m_unplottable; }

private:
    void Release();

    DatumDef m_source, m_dest;
    PJconsts* m_op = nullptr;
    bool m_unplottable = false;
    shr::GString m_lastError;
};

}  // namespace gcs
