// Fill patterns: one pattern with its archive record, and the process-wide
// list of all known patterns (the stock ones, the shipped pictures and the
// user's own pictures) with a map from name to pattern.
#pragma once

#include <plvc/LegacyBitmaps.h>

#include <commonlib/Dib.h>
#include <mfc/CArchive.h>
#include <vtrender/DrawTypes.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace plvc {

class CPatternData {
public:
    CPatternData() = default;
    CPatternData(vtd::BrushStyle style, const CString& name, const shr::CDib* bitmap, DWORD outputDPI, bool useColors);
    CPatternData(const CPatternData& other) { *this = other; }
    CPatternData& operator=(const CPatternData& other);
    virtual ~CPatternData() = default;

    // The record: style (16 bits), name, index, bitmap size and packed
    // bitmap, output DPI, cover mode, the use-colours and converted flags.
    virtual void Serialize(CArchive& ar);

    vtd::BrushStyle GetStyle() const { return m_style; }
    void SetStyle(vtd::BrushStyle style) { m_style = style; }
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    // The index the pattern manager gives the name.
    void SetIndex(const CString& name);
    shr::CDib* GetDib() { return m_dib.get(); }
    const shr::CDib* GetConstDib() const { return m_dib.get(); }
    void SetDib(const shr::CDib& dib) { m_dib = std::make_unique<shr::CDib>(dib); }
    void SetDib(const shr::CDib* dib) { m_dib = dib ? std::make_unique<shr::CDib>(*dib) : nullptr; }
    vtd::WrapMode GetCoverMode() const { return m_coverMode; }
    void SetCoverMode(vtd::WrapMode mode) { m_coverMode = mode; }
    DWORD GetOutputDPI() const { return m_outputDPI; }
    void SetOutputDPI(DWORD dpi) { m_outputDPI = dpi; }
    bool GetUseFgBgColors() const { return m_useColors; }
    void SetUseFgBgColors(bool use) { m_useColors = use; }
    bool IsConvertedVector() const { return m_convertedVector; }
    void SetConvertedVector(bool converted) { m_convertedVector = converted; }

private:
    vtd::BrushStyle m_style = vtd::BS_Null;
    CString m_name = u"None";
    int m_index = 0;
    std::unique_ptr<shr::CDib> m_dib;
    vtd::WrapMode m_coverMode = vtd::WM_Tile;
    DWORD m_outputDPI = 100;
    bool m_useColors = true;
    bool m_convertedVector = false;
};

class CPatternManager {
public:
    using PatMap = std::unordered_map<std::u16string, CPatternData*>;
    using PatList = std::vector<std::unique_ptr<CPatternData>>;

    static constexpr int kStockCount = 55;

    CPatternManager() = default;
    virtual ~CPatternManager() = default;
    CPatternManager(const CPatternManager&) = delete;
    CPatternManager& operator=(const CPatternManager&) = delete;

    // The stock patterns, then the shipped pictures, then the user's own.
    // Pattern files that cannot be read are reported and passed over.
    bool Initialize();

    // Adds a picture pattern and stores the user's patterns; a name already
    // known gives the pattern of that name, unchanged.
    CPatternData* AddPattern(const CString& name, const shr::CDib& bitmap, DWORD outputDPI, bool useColors);

    std::int64_t GetCount() const { return static_cast<std::int64_t>(m_list.size()); }
    int GetStockCount() const { return m_stockCount; }
    CPatternData* GetPatternData(std::int64_t index) const;
    CPatternData* GetPatternData(const CString& name) const;
    int GetPatternIndex(const CString& name) const;
    // The pattern that replaces a legacy pattern number ("Solid" when the
    // number is not listed), or null.
    CPatternData* GetLegacyPattern(SHORT number) const;
    // The number listed for a name, or -2.
    UINT GetLegacyPatternIndex(const CString& name) const;

    const PatList& GetPatList() const { return m_list; }
    const PatMap& GetPatMap() const { return m_map; }

    // Draws a sample of the pattern at index into the rectangle.
    void DrawSamplePattern(QPainter* dc, std::int64_t index, const Box2d& rect) const;

protected:
    // Appends the records of a pattern file; false when it cannot be opened
    // (reported when asked). A damaged file raises CArchiveException or
    // shr::Exception; the records read before it stay.
    bool LoadPatterns(const CString& path, bool reportMissing);
    // Writes the user's patterns (through a temporary file renamed over the old one).
    bool StorePatterns(const CString& path);

private:
    void Append(std::unique_ptr<CPatternData> pattern);
    CString LegacyIniPath() const;

    PatMap m_map;
    PatList m_list;
    int m_stockCount = 0;
    std::int64_t m_firstCustom = 0;
};

}  // namespace plvc
