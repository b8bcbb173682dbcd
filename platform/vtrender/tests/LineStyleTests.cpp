/*
 * Checks that complex line styles survive being stored and loaded, that the built-in set can be
 * looked up by name and by legacy id, and that damaged bytes are refused. Stored writes a style
 * into a storing MemoryStream, and LoadInto feeds bytes to the same Serialize through a loading
 * one, so a test can cut or alter the bytes in between.
 */
#include <vtrender/LineStyle.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// A byte stream in memory.
class MemoryStream : public shr::ISerialize {
public:
    explicit MemoryStream(bool storing) : m_storing(storing) {}
    bool IsStoring() const override { return m_storing; }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        // Hands out at most what is left, so reading past the end gives a short count or 0: with
        // 10 bytes held and 8 read, asking for 4 returns 2.
        std::size_t n = std::min(count, bytes.size() - m_pos);
        if (n) std::memcpy(buffer, bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    void Write(const void* buffer, std::size_t count) override
    {
        auto* p = static_cast<const unsigned char*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
    }
    std::vector<unsigned char> bytes;

private:
    bool m_storing;
    std::size_t m_pos = 0;
};

std::vector<unsigned char> Stored(vtd::CXLineStyle style)
{
    MemoryStream out(true);
    EXPECT_TRUE(style.Serialize(out));
    return out.bytes;
}

bool LoadInto(vtd::CXLineStyle& style, std::vector<unsigned char> bytes)
{
    MemoryStream in(false);
    in.bytes = std::move(bytes);
    return style.Serialize(in);
}

TEST(ComplexLineStyle, EveryShippedStyleRoundTrips)
{
    const auto& styles = vtd::SystemCXLineStyles::Instance();
    ASSERT_GE(styles.GetCount(), 10u);
    std::set<int> ids;
    for (std::size_t i = 0; i < styles.GetCount(); ++i) {
        auto style = styles.GetItem(i);
        ASSERT_TRUE(style);
        EXPECT_FALSE(style->IsEmpty());
        vtd::CXLineStyle loaded;
        ASSERT_TRUE(LoadInto(loaded, Stored(*style)));
        EXPECT_EQ(loaded, *style);
        int id = styles.MapNameToLegacyId(style->GetName());
        EXPECT_GT(id, 0);
        EXPECT_TRUE(ids.insert(id).second) << "legacy ids are unique";
        EXPECT_EQ(styles.MapLegacyIdToStyle(id), style);
    }
    EXPECT_EQ(styles.GetItem(styles.GetCount()), nullptr);
}

TEST(ComplexLineStyle, NamesAndLegacyIds)
{
    const auto& styles = vtd::SystemCXLineStyles::Instance();
    EXPECT_EQ(styles.MapNameToLegacyId(u"railway"), styles.MapNameToLegacyId(u"Railway"));
    EXPECT_EQ(styles.MapNameToLegacyId(u"No such style"), 0);
    EXPECT_EQ(styles.MapNameToLegacyId(u""), 0);
    EXPECT_EQ(styles.MapLegacyIdToStyle(0), nullptr);
    EXPECT_EQ(styles.MapLegacyIdToStyle(9999), nullptr);
}

TEST(ComplexLineStyle, BadBytesLeaveTheStyleUnchanged)
{
    cxline::LineStyleDef def{u"Mine", {{0, 1, 0, {10, 5}}}, {{cxline::MarkKind::Cross, true, 100, 0, 20, 0}}};
    auto good = Stored(vtd::CXLineStyle(def));
    vtd::CXLineStyle target(def);
    // Each proper prefix must fail, from no bytes at all to all but the last one. The same target
    // is used throughout, so a partial load would show in the final comparison.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<unsigned char> shortBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(LoadInto(target, shortBytes)) << cut;
    }
    auto badTag = good;
    badTag[0] = 'X';
    EXPECT_FALSE(LoadInto(target, badTag));
    auto hugeName = good;
    hugeName[6] = 0xFF;
    hugeName[7] = 0xFF;
    EXPECT_FALSE(LoadInto(target, hugeName));
    auto badKind = good;
    // Counted from the end, so the offset holds only while the mark is stored last and takes 34
    // bytes from its kind on.
    badKind[good.size() - 34] = 99;  // the mark's kind byte
    EXPECT_FALSE(LoadInto(target, badKind));
    EXPECT_EQ(target, vtd::CXLineStyle(def));
}

}  // namespace
