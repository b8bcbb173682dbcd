// The typography library's text alignments and the list of font faces
// installed on the system.
#pragma once

#include <commonlib/GString.h>

#include <cstdint>
#include <vector>

namespace typo {

enum HAlignment : std::int32_t { HA_Left = 0, HA_Center = 1, HA_Right = 2 };
enum VAlignment : std::int32_t { VA_Baseline = 0, VA_Top = 1, VA_Center = 2, VA_Bottom = 3 };

// The pitch bit of a face's metrics: set for a variable-pitch face, clear
// for a fixed-pitch one (the bit's name says the opposite of its meaning).
constexpr std::uint8_t TMPF_FIXED_PITCH = 0x01;

class CFaceInfo {
public:
    // Type 1: a face the system draws at any size, offered for text.
    explicit CFaceInfo(shr::GString family, int faceType = 1, std::uint8_t pitchAndFamily = TMPF_FIXED_PITCH)
        : m_family(std::move(family)), m_faceType(faceType), m_pitchAndFamily(pitchAndFamily)
    {
    }
    const shr::GString& GetFamilyName() const { return m_family; }
    int GetFaceType() const { return m_faceType; }
    std::uint8_t GetPitchAndFamily() const { return m_pitchAndFamily; }

private:
    shr::GString m_family;
    int m_faceType;
    std::uint8_t m_pitchAndFamily;
};

// The faces the system offers, read once on first use.
class CSystemFaceInfo {
public:
    static CSystemFaceInfo& Instance();
    std::size_t GetNumItems() const { return m_faces.size(); }
    // Null for an index past the end.
    const CFaceInfo* GetFaceInfo(std::size_t index) const { return index < m_faces.size() ? &m_faces[index] : nullptr; }
    // Replaces the list (for hosts that offer their own faces).
    void SetFaces(std::vector<CFaceInfo> faces) { m_faces = std::move(faces); }

private:
    CSystemFaceInfo();
    std::vector<CFaceInfo> m_faces;
};

}  // namespace typo
