/*
 * Checks how a ramp of colour stops turns a position into a colour, fills a palette table and
 * travels through an archive. Lookups interpolate between neighbouring stops, the table samples
 * the same ramp from 0 to 1, and the record is a count followed by the stops.
 */
#include "objects/ColorMap.h"

#include <mfc/CArchive.h>
#include <mfc/CFile.h>

#include <gtest/gtest.h>

#include <array>

namespace {

ColorMap Ramp(std::vector<ColorStop> stops)
{
    ColorMap m;
    m.SetStops(std::move(stops));
    return m;
}

TEST(ColorMap, DefaultRampRunsFromRedToBlue)
{
    const ColorMap m;
    EXPECT_EQ(m.GetColor(0.0), RGB(255, 0, 0));
    EXPECT_EQ(m.GetColor(1.0), RGB(0, 0, 255));
    // Both channels come to 127.5 halfway and are rounded up to 128.
    EXPECT_EQ(m.GetColor(0.5), RGB(128, 0, 128));
    EXPECT_EQ(m.GetColor(-3.0), RGB(255, 0, 0));
    EXPECT_EQ(m.GetColor(7.0), RGB(0, 0, 255));
}

TEST(ColorMap, StopAtExactlyTIsPassedOver)
{
    const ColorMap m = Ramp({{0.0, RGB(0, 0, 0)}, {0.5, RGB(255, 255, 255)}, {1.0, RGB(0, 0, 0)}});
    // With the stop at 0.5 passed over, the lookup works in the span from 0.5 to 1 at fraction 0,
    // which yields that stop's own colour.
    EXPECT_EQ(m.GetColor(0.5), RGB(255, 255, 255));
    EXPECT_EQ(m.GetColor(0.25), RGB(128, 128, 128));
    EXPECT_EQ(m.GetColor(0.75), RGB(128, 128, 128));

    // Two stops at one position: t there takes the second one's colour.
    const ColorMap twin = Ramp({{0.0, RGB(0, 0, 0)}, {0.4, RGB(10, 0, 0)}, {0.4, RGB(0, 20, 0)}, {1.0, RGB(0, 0, 0)}});
    EXPECT_EQ(twin.GetColor(0.4), RGB(0, 20, 0));
}

TEST(ColorMap, LastStopInListOrderAtOneAndBadRampsStayInside)
{
    EXPECT_EQ(Ramp({{0.0, 1}, {1.0, 2}, {0.7, 3}}).GetColor(1.0), 3u);
    // A ramp of fewer than two stops has no span to interpolate in and gives 0.
    EXPECT_EQ(Ramp({{0.0, RGB(1, 2, 3)}}).GetColor(0.3), 0u);
    EXPECT_EQ(Ramp({}).GetColor(0.3), 0u);
    // Stops that do not cover 0 to 1 give their end colours outside them.
    const ColorMap inner = Ramp({{0.2, RGB(9, 0, 0)}, {0.6, RGB(0, 9, 0)}});
    EXPECT_EQ(inner.GetColor(0.1), RGB(9, 0, 0));
    EXPECT_EQ(inner.GetColor(0.9), RGB(0, 9, 0));
}

TEST(ColorMap, PaletteEntriesAreBlueGreenRedZero)
{
    const ColorMap m = Ramp({{0.0, RGB(10, 20, 30)}, {1.0, RGB(40, 50, 60)}});
    std::array<BYTE, 256 * 4> table{};
    // The filler byte shows that the fourth byte of an entry is really written as 0. Entry 255,
    // the colour at 1, starts at byte 255 * 4 = 1020.
    table.fill(0xEE);
    m.FillPaletteTable(table.data(), 256);
    EXPECT_EQ((std::array<BYTE, 4>{table[0], table[1], table[2], table[3]}), (std::array<BYTE, 4>{30, 20, 10, 0}));
    EXPECT_EQ((std::array<BYTE, 4>{table[1020], table[1021], table[1022], table[1023]}),
              (std::array<BYTE, 4>{60, 50, 40, 0}));
    std::array<BYTE, 4> one{1, 1, 1, 1};
    m.FillPaletteTable(one.data(), 1);  // too few entries: nothing written
    EXPECT_EQ(one, (std::array<BYTE, 4>{1, 1, 1, 1}));
}

TEST(ColorMap, RecordRoundTripsAndRefusesACountPastTheEnd)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ColorMap m = Ramp({{0.0, 5}, {0.25, 6}, {1.0, 7}});
        m.Serialize(ar);
    }
    const auto bytes = file.Detach();
    // A count of 4 bytes, then 8 bytes of position and 4 of colour for each stop: 40 bytes.
    ASSERT_EQ(bytes.size(), 4u + 3 * 12);
    {
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        ColorMap m;
        m.Serialize(ar);
        ASSERT_EQ(m.GetStops().size(), 3u);
        EXPECT_EQ(m.GetStops()[1].position, 0.25);
        EXPECT_EQ(m.GetStops()[2].color, 7u);
    }
    auto bad = bytes;
    // The low half of the count becomes 0xFFFF, so it claims 65,535 stops where 36 bytes follow.
    bad[0] = 0xFF;
    bad[1] = 0xFF;
    CMemFile in(bad.data(), static_cast<UINT>(bad.size()));
    CArchive ar(&in, CArchive::load);
    ColorMap m;
    try {
        m.Serialize(ar);
        FAIL() << "a count past the end must be refused";
    } catch (CArchiveException* e) {
        // MFC exceptions are thrown as pointers, and the catcher frees them.
        e->Delete();
    }
    EXPECT_EQ(m.GetStops().size(), 2u);  // untouched
}

}  // namespace
