// Posted data: one object of many points, each with a value kept as text,
// drawn as one symbol at every point (or at every n-th point of a large
// set). Gridding reads the points with their values as (x, y, z) data.
#pragma once

#include "DrawObject.h"
#include "VertexObject.h"

#include <mfc/Collections.h>

#include <boost/noncopyable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The values of a post object, each in the form the archive stores it
// (its UTF-16 length mark, then its text), one after another in a few
// blocks: a value lies whole in one block, found by where its form begins.
// Blocks of one size are taken from and given back to the heap as they
// are, so that a million values cost a few allocations that a later open
// reuses, not a million (and a few values a block of their own size);
// writing them is a copy of the blocks.
class CPostValues {
public:
    CPostValues() = default;
    CPostValues(const CPostValues& other) { *this = other; }
    CPostValues& operator=(const CPostValues& other);

    int GetCount() const { return static_cast<int>(m_count); }
    bool IsEmpty() const { return m_count == 0; }
    std::u16string_view operator[](int i) const
    {
        const std::uint32_t at = m_at[static_cast<std::size_t>(i)];
        return ValueOf(m_blocks[at >> kOffsetBits].text.get() + (at & kOffsetMask));
    }
    // The values in turn from the first (at most GetCount() of them),
    // without looking up their places.
    class Reader;

    void Assign(const CStringArray& texts);
    void Clear();
    CStringArray ToArray() const;
    // The values as a CStringArray stores them: their count, then each
    // string; reading takes the same forms as reading a CString.
    void Write(CArchive& ar) const;
    void Read(CArchive& ar, ULONGLONG count);

private:
    // A value's place: its block in the high bits, where its form begins in
    // the block in the low ones.
    static constexpr int kOffsetBits = 15;
    static constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
    // Characters in a block: 64 KB, below the size the heap maps on its own.
    static constexpr std::size_t kBlock = std::size_t{1} << kOffsetBits;
    struct Block {
        std::unique_ptr<char16_t[]> text;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };
    // The text of the value whose stored form begins at `form`.
    static std::u16string_view ValueOf(const char16_t* form)
    {
        // the short form: the mark, then the length in the high byte
        if (form[1] != 0xFFFF) return std::u16string_view(form + 2, form[1] >> 8);
        return LongValue(form);
    }
    static std::u16string_view LongValue(const char16_t* form);
    // Room for `count` values.
    void Reserve(std::size_t count);
    // Adds a value of the given text, in the stored form.
    void Add(std::u16string_view text);
    // Adds a block of `capacity` characters.
    void NewBlock(std::size_t capacity);

    std::vector<Block> m_blocks;
    std::unique_ptr<std::uint32_t[]> m_at;
    std::size_t m_count = 0;

public:
    class Reader {
    public:
        explicit Reader(const CPostValues& values) : m_blocks(values.m_blocks) {}
        std::u16string_view Next()
        {
            while (m_at >= m_blocks[m_block].used) {
                ++m_block;
                m_at = 0;
            }
            const std::u16string_view text = ValueOf(m_blocks[m_block].text.get() + m_at);
            m_at = static_cast<std::size_t>(text.data() + text.size() - m_blocks[m_block].text.get());
            return text;
        }

    private:
        const std::vector<Block>& m_blocks;
        std::size_t m_block = 0, m_at = 0;
    };
};

class CDrawPostObj : public CDrawObject, private boost::noncopyable {
    DECLARE_SERIAL(CDrawPostObj)
public:
    CDrawPostObj();
    // The points serve as logical and real points; the values are either
    // none or one per point (else an internal error, and nothing is built).
    CDrawPostObj(const CArray<DPoint2>& pts, CMarkerAttr attr, BYTE layer, const CStringArray& dataArray);
    ~CDrawPostObj() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list) override;
    int LogicalToReal(IObjectCalibration& calib) override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecordReshapeUndo(IUndoStep* undo) override;
    void RecalcBounds() override;
    DPoint2 GetAnchor(int alignment) override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;
    void AppendXYZData(IXYZData& data, int field, int unit) const override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo) override;
    DPoint2* GetLogicalPoints() override { return m_vtx.WritableLogical(); }
    const DPoint2* GetLogicalPoints() const override { return m_vtx.m_drawPts.data(); }
    DPoint2* GetRealPoints() override { return m_vtx.WritableReal(); }
    const DPoint2* GetRealPoints() const override { return m_vtx.m_realPts.data(); }
    int GetPointCount() const override { return m_vtx.m_ptCount; }
    bool HasEditableVertices() const override { return true; }

    // Every n-th point shows the symbol: 1 every point, 0 none (and no labels).
    int GetPointFrequency() const { return m_pointFrequency; }
    void SetPointFrequency(int n) { m_pointFrequency = n; }
    // The value itself, for an undo record of its bytes.
    int* GetPointFrequencyField() { return &m_pointFrequency; }
    const CPostValues& GetDataValues() const { return m_dataValues; }

private:
    // The indices of the points that show the symbol.
    std::vector<DPoint2> DrawnPoints() const;
    void DrawSymbols(GraphicsPX& g) const;
    // The bounds from the extents of the transformed points.
    void SetBounds(double x0, double y0, double x1, double y1);

    CVertexObject m_vtx;
    CPostValues m_dataValues;
    int m_pointFrequency = 1;
};
