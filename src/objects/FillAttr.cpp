/*
 * Copies, compares, names and stores a fill attribute. Storing writes the whole record in one
 * fixed order; loading reads the same order but leaves out the fields that the project's file
 * version does not have yet. The gradient is a raw pointer owned by one attribute, so assignment
 * and loading replace it through SetGradient, which frees the old one. The flags are read before
 * the gradient is built, because they say which kind it is.
 */
#include "FillAttr.h"

#include "AttrConvert.h"
#include "AttrServices.h"

#include <plvc/LibraryState.h>
#include <plvc/PatternManager.h>

#include <cstring>
#include <vector>

IMPLEMENT_SERIAL(CFillAttr, CObject, 0)

namespace {

// Reads a packed picture of size bytes; a block that is no sound bitmap
// fails the load.
shr::CDib ReadPicture(CArchive& ar, DWORD size)
{
    // Comes before the allocation, because size is read straight from the file and would otherwise
    // decide alone how large the buffer becomes.
    ar.EnsureAvailable(size);
    std::vector<BYTE> buffer(size);
    if (ar.Read(buffer.data(), size) != size) AfxThrowArchiveException(CArchiveException::endOfFile);
    if (!shr::CDib::IsValidPacked(buffer.data(), buffer.size()))
        AfxThrowArchiveException(CArchiveException::genericException);
    return shr::CDib(buffer.data(), buffer.size());
}

}  // namespace

CFillAttr::CFillAttr() = default;

// The member initialisers run first, so m_gradient is null when the assignment hands its clone to
// SetGradient, which deletes the old pointer.
CFillAttr::CFillAttr(const CFillAttr& other) : CObject() { *this = other; }

CFillAttr::CFillAttr(const plvc::CFillData& data) { FromFillData(data); }

CFillAttr& CFillAttr::operator=(const CFillAttr& other)
{
    if (this == &other) return *this;
    m_patternIndex = other.m_patternIndex;
    m_fgColor = other.m_fgColor;
    m_bgColor = other.m_bgColor;
    m_fillType = other.m_fillType;
    std::memcpy(m_pattern, other.m_pattern, sizeof m_pattern);
    m_vectors.Copy(other.m_vectors);
    m_scale = other.m_scale;
    m_patternDib = other.m_patternDib;
    m_dpi = other.m_dpi;
    m_coverMode = other.m_coverMode;
    m_legacyId = other.m_legacyId;
    m_fgAlpha = other.m_fgAlpha;
    m_bgAlpha = other.m_bgAlpha;
    m_flags = other.m_flags;
    // A clone, never the pointer itself: both destructors delete their gradient, so a shared one
    // would be freed twice.
    SetGradient(other.m_gradient ? other.m_gradient->Clone() : nullptr);
    m_name = other.m_name;
    return *this;
}

CFillAttr::~CFillAttr() { delete m_gradient; }

bool CFillAttr::operator==(const CFillAttr& other) const
{
    if (m_patternIndex != other.m_patternIndex || m_fgColor != other.m_fgColor || m_bgColor != other.m_bgColor ||
        m_fillType != other.m_fillType || m_scale != other.m_scale || m_fgAlpha != other.m_fgAlpha ||
        m_bgAlpha != other.m_bgAlpha || m_name != other.m_name ||
        std::memcmp(m_pattern, other.m_pattern, sizeof m_pattern) != 0 ||
        m_vectors.GetSize() != other.m_vectors.GetSize())
        return false;
    // The sizes were found equal above, so one index is valid in both arrays. The order counts:
    // the same segments stored in another order compare as different.
    for (INT_PTR i = 0; i < m_vectors.GetSize(); ++i) {
        const VECTOR& a = m_vectors[i];
        const VECTOR& b = other.m_vectors[i];
        if (a.kind != b.kind || a.x1 != b.x1 || a.y1 != b.y1 || a.x2 != b.x2 || a.y2 != b.y2) return false;
    }
    return true;
}

void CFillAttr::SetGradient(const vtd::Gradient& gradient) { SetGradient(gradient.Clone()); }

void CFillAttr::SetGradient(vtd::Gradient* gradient)
{
    // Without this test, passing the pointer already held would delete it and then keep it.
    if (gradient == m_gradient) return;
    delete m_gradient;
    m_gradient = gradient;
}

CString CFillAttr::GetPatternName() const
{
    // With no manager at all, the result is m_name. Index 0 and above looks up by index; a
    // negative one, the picture fill's -1 included, goes by legacy id.
    const plvc::CPatternManager* manager = plvc::GetPatternManager();
    const plvc::CPatternData* pattern = nullptr;
    if (manager)
        pattern = m_patternIndex >= 0 ? manager->GetPatternData(static_cast<std::int64_t>(m_patternIndex))
                                      : manager->GetLegacyPattern(m_legacyId);
    return pattern ? pattern->GetName() : m_name;
}

void CFillAttr::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_fgColor << m_bgColor << m_patternIndex << m_fillType << m_scale;
        ar.Write(m_pattern, sizeof m_pattern);
        m_vectors.Serialize(ar);
        // The picture goes with every fill that uses one: pattern index 10
        // and the picture fill (-1).
        const bool withPicture =
            !m_patternDib.IsEmpty() && (m_patternIndex == 10 || m_patternIndex == PATTERN_PICTURE);
        // A size of 0 stands for no picture; the loading side then sets an empty one and reads no
        // bytes.
        const DWORD size = withPicture ? static_cast<DWORD>(m_patternDib.GetPackedSize()) : 0;
        ar << size;
        if (size) ar.Write(m_patternDib.GetPackedData(), size);
        ar << m_dpi << m_coverMode << m_legacyId << m_fgAlpha << m_bgAlpha << m_name << m_flags;
        // Only the stop count and the stops are written. A gradient without stops is stored as 0
        // and comes back as none; linear or radial is kept in m_flags.
        const std::int32_t stops = m_gradient ? static_cast<std::int32_t>(m_gradient->GetStopCount()) : 0;
        ar << stops;
        if (m_gradient)
            for (const vtd::GradientStop& s : m_gradient->GetStops()) ar << s.position << s.color.GetARGB();
        return;
    }

    // Fields newer than the version keep the values the object already had. A version 265 record,
    // for example, yields scale and vectors but leaves picture, alphas, name and flags alone.
    const int version = GetCurrentFileVersion();
    ar >> m_fgColor >> m_bgColor >> m_patternIndex >> m_fillType;
    if (version >= 261) ar >> m_scale;
    if (ar.Read(m_pattern, sizeof m_pattern) != sizeof m_pattern) AfxThrowArchiveException(CArchiveException::endOfFile);
    if (version >= 261) m_vectors.Serialize(ar);
    if (version >= 267) {
        DWORD size = 0;
        ar >> size;
        m_patternDib = size ? ReadPicture(ar, size) : shr::CDib();
        ar >> m_dpi >> m_coverMode >> m_legacyId;
    }
    if (version >= 277) {
        std::int32_t stops = 0;
        ar >> m_fgAlpha >> m_bgAlpha >> m_name >> m_flags >> stops;
        // Dropped before the count is looked at, so that a record with no stops leaves no earlier
        // gradient behind.
        SetGradient(nullptr);
        if (stops >= 1) {
            // Each stop takes 8 bytes, a float and a DWORD, so 3 stops need 24 more bytes in the
            // archive before the list is sized.
            ar.EnsureAvailable(static_cast<ULONGLONG>(stops), sizeof(float) + sizeof(DWORD));
            std::vector<vtd::GradientStop> list(static_cast<std::size_t>(stops));
            for (vtd::GradientStop& s : list) {
                DWORD argb = 0;
                ar >> s.position >> argb;
                s.color.SetARGB(argb);
            }
            // The record has no points or radius. Drawing works them out from the filled box
            // (GraphicsPX::LinearGradientPoints and RadialGradientGeometry).
            vtd::Gradient* g = (m_flags & FLAG_RADIAL)
                                   ? static_cast<vtd::Gradient*>(new vtd::RadialGradient({0, 0}, 100.0, {0, 0}))
                                   : new vtd::LinearGradient({0, 0}, {0, 0});
            g->SetStops(std::move(list));
            SetGradient(g);
        }
    }
}
