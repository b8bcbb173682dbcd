// The downloader channel's shared part: names, framing, the decoder's
// rules and the checks on numbers, bounds, help topics and image paths.
#include <corlaipc/CorlaIpc.h>

#include "CorlaIpcTestSupport.h"

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using corla::testing::Utf16;

// The marker text tells a key that is absent from one whose value is empty, which the decoder
// cases below need to keep apart.
shr::GString Value(const corla::Message& m, const char16_t* key)
{
    const auto it = m.find(key);
    return it == m.end() ? shr::GString(u"<absent>") : it->second;
}

// Only the last 11 characters of the path are compared, the slash and the name, because the folder
// before them depends on the user and the machine.
TEST(CorlaIpc, PipeNameEndsInALiteralD)
{
    EXPECT_EQ(corla::PipeName(412), shr::GString(u"corla-412d"));
    const shr::GString path = corla::PipePath(412);
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(path.Right(11), shr::GString(u"/corla-412d"));
}

TEST(CorlaIpc, FrameCarriesALittleEndianCountAndUtf16Text)
{
    // A help request for topic x: two lines of 10 characters each.
    const corla::Bytes frame = corla::FrameRequest(u"target=help\ntopic=x\n");
    // The lines have 12 and 8 characters with their newlines, 20 in all. At two bytes each that is
    // a count of 40, and the four count bytes come on top without being counted.
    ASSERT_EQ(frame.size(), 4u + 40u);
    EXPECT_EQ(corla::FrameCount(frame.data()), 40u);
    EXPECT_EQ((std::vector<std::uint8_t>(frame.begin(), frame.begin() + 6)),
              (std::vector<std::uint8_t>{40, 0, 0, 0, 't', 0}));
    // Lowest byte first this reads 1 + 65536 = 0x10001; the opposite order would give 0x01000100,
    // so the pattern shows up a wrong byte order.
    const std::uint8_t big[4] = {0x01, 0x00, 0x01, 0x00};
    EXPECT_EQ(corla::FrameCount(big), 0x10001u);
}

// The size of 40 bytes is exactly the 20 characters, which leaves no room for a closing NUL.
// Parsing the request again shows that both ends agree on the format.
TEST(CorlaIpc, HelpRequestsCarryTwoLinesWithoutANul)
{
    const corla::Bytes request = corla::HelpRequest(u"x");
    EXPECT_EQ(request.size(), 40u);
    EXPECT_EQ(request, Utf16(u"target=help\ntopic=x\n"));
    const corla::Message m = corla::ParseMessage(request);
    EXPECT_EQ(Value(m, u"target"), shr::GString(u"help"));
    EXPECT_EQ(Value(m, u"topic"), shr::GString(u"x"));
}

// The call creates the file as well as naming it: stat finds it at once, without any access for
// group or others. The path must also pass the check that incoming image paths go through, or the
// downloader's own files would be refused.
TEST(CorlaIpc, NewCachedBitmapFilesAreOwnAndInTheCacheFolder)
{
    shr::GString error;
    const shr::GString a = corla::NewCachedBitmapPath(error);
    const shr::GString b = corla::NewCachedBitmapPath(error);
    ASSERT_FALSE(a.IsEmpty()) << error.ToUtf8();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Right(4), shr::GString(u".tif"));
    shr::GString reason;
    EXPECT_TRUE(corla::IsCachedBitmapPath(a, corla::CacheFolder(), reason)) << reason.ToUtf8();
    struct stat info {};
    ASSERT_EQ(stat(a.ToUtf8().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    std::filesystem::remove(a.ToUtf8());
    std::filesystem::remove(b.ToUtf8());
}

TEST(CorlaIpc, DecoderRules)
{
    corla::Bytes odd = Utf16(u"a=b");
    odd.push_back('c');  // an odd last byte is dropped
    // Each case lists just the keys that matter to it, and keys beyond those are not looked at.
    // The NUL case passes its length of 5 explicitly, since a string built from the bare literal
    // would already stop at the NUL and test nothing.
    const struct {
        const char* name;
        corla::Bytes request;
        std::vector<std::pair<const char16_t*, const char16_t*>> expected;
    } cases[] = {
        {"begin and end", Utf16(u"target=import\ntype=layer\nbegin=A\nend=B"),
         {{u"target", u"import"}, {u"type", u"layer"}, {u"begin", u"A"}, {u"end", u"B"}}},
        {"CR kept", Utf16(u"target=import\r\ntype=layer\r\n"), {{u"target", u"import\r"}, {u"type", u"layer\r"}}},
        {"empty value and = in value", Utf16(u"key=\nurl=a=b"), {{u"key", u""}, {u"url", u"a=b"}}},
        {"first duplicate wins", Utf16(u"target=help\ntarget=import"), {{u"target", u"help"}}},
        {"empty lines skipped", Utf16(u"\n\na=1\n\n"), {{u"a", u"1"}}},
        {"text after a NUL ignored", Utf16(std::u16string(u"a=1\0b", 5)), {{u"a", u"1"}, {u"b", u"<absent>"}}},
        {"odd byte dropped", odd, {{u"a", u"b"}}},
    };
    for (const auto& c : cases) {
        // Names the failing case, as all of them share the same assertions.
        SCOPED_TRACE(c.name);
        corla::Message m;
        ASSERT_NO_THROW(m = corla::ParseMessage(c.request));
        for (const auto& [key, value] : c.expected) EXPECT_EQ(Value(m, key), shr::GString(value)) << shr::GString(key).ToUtf8();
    }
}

// An empty key and a line without an equals sign are both errors, even when a valid line came
// before: one bad line refuses the whole message.
TEST(CorlaIpc, LinesWithoutKeyAreRefused)
{
    for (const char16_t* text : {u"=x", u"target=help\nno equals sign", u"a"}) {
        SCOPED_TRACE(shr::GString(text).ToUtf8());
        // Caught by hand instead of with EXPECT_THROW, because the module stored in the exception
        // is checked too.
        try {
            corla::ParseMessage(Utf16(text));
            ADD_FAILURE() << "accepted";
        } catch (const shr::InternalErrorException& e) {
            EXPECT_EQ(e.module, shr::GString(u"Corla"));
        }
    }
    // Three bytes are one character: "a", a line without "=".
    EXPECT_EQ(corla::RequestText({'a', 0, '='}), shr::GString(u"a"));
    // The third byte is half a character and is dropped, so its equals sign never counts and the
    // remaining line has none.
    EXPECT_THROW(corla::ParseMessage({'a', 0, '='}), shr::InternalErrorException);
}

TEST(CorlaIpc, NumbersAndBounds)
{
    // Left is 20 and right is 10: the box comes out as 10 to 20, so sides given the wrong way
    // round are put in order. The value of w is there for the check that text is not taken for a
    // number.
    corla::Message m = corla::ParseMessage(Utf16(u"boundsleft=20\nboundsright=10\nboundstop=5\nboundsbottom=8\nw=x"));
    EXPECT_EQ(corla::ReadBounds(m), shr::Box2d(10, 5, 20, 8));
    EXPECT_THROW(corla::GetNumber(m, u"w"), shr::InternalErrorException);
    EXPECT_THROW(corla::GetNumber(m, u"missing"), shr::InternalErrorException);
    // Replaces a good side with an infinite one; the other three stay valid, so the refusal can
    // only come from this value.
    m[u"boundstop"] = u"inf";
    EXPECT_THROW(corla::ReadBounds(m), shr::InternalErrorException);

    // Image bounds snap to the extents within 1e-10; farther sides stay.
    EXPECT_EQ(corla::SnapToExtents({10.00000000005, 40, 20, 50.2}, {10, 40, 20, 50}), shr::Box2d(10, 40, 20, 50.2));
    // Here the left side is 2e-10 away from the extents, twice the tolerance, and must come back
    // unchanged.
    const shr::Box2d kept = corla::SnapToExtents({10.0000000002, 40, 20, 50}, {10, 40, 20, 50});
    EXPECT_EQ(kept.x0, 10.0000000002);
}

TEST(CorlaIpc, PixelsMapOntoTheBoundsWithRowsCountingDown)
{
    // The width gives 10 / 100 = 0.1 per column and the height 5 / 50 = 0.1 per row. With x = 0.1
    // * column and y = 5 - 0.1 * row, row 0 lies at the top, y = 5, and row 50 at y = 0. The later
    // cases end with a width of 1e-320, which is above zero but makes the division overflow to
    // infinity.
    const auto c = corla::PixelToBoundsCoefficients(100, 50, {0, 0, 10, 5});
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (std::array<double, 6>{0.1, 0, 0, 0, -0.1, 5}));
    // No size or no extent gives no warp rather than a division by zero.
    for (auto [w, h, b] : {std::tuple{0.0, 50.0, shr::Box2d(0, 0, 10, 5)}, std::tuple{100.0, 0.0, shr::Box2d(0, 0, 10, 5)},
                           std::tuple{100.0, 50.0, shr::Box2d(3, 0, 3, 5)}, std::tuple{100.0, 50.0, shr::Box2d(0, 2, 10, 2)},
                           std::tuple{-1.0, 50.0, shr::Box2d(0, 0, 10, 5)},
                           std::tuple{1e-320, 50.0, shr::Box2d(0, 0, 10, 5)}})
        EXPECT_FALSE(corla::PixelToBoundsCoefficients(w, h, b)) << w << " " << h;
}

// The refused topics each carry something that could lead out of the help folder or change the
// meaning of the address: parent folders, a scheme, a query, a fragment, a backslash, blanks or
// characters outside ASCII.
TEST(CorlaIpc, OnlyPlainHelpTopicsPass)
{
    for (const char16_t* ok : {u"", u"maps/online_maps.htm", u"Download-Maps.html", u"a.b/c_d"})
        EXPECT_TRUE(corla::IsPlainHelpTopic(ok)) << shr::GString(ok).ToUtf8();
    for (const char16_t* bad : {u"../secret", u"a/../b", u"https://x", u"file:///etc/passwd", u"a b", u"topic?x=1",
                                u"a\\b", u"a\nb", u"topic#x", u"\u00e9t\u00e9"})
        EXPECT_FALSE(corla::IsPlainHelpTopic(bad)) << shr::GString(bad).ToUtf8();
    // The longest topic that passes has 256 characters; the pair of checks pins the limit from
    // both sides.
    EXPECT_TRUE(corla::IsPlainHelpTopic(shr::GString(u'a', 256)));
    EXPECT_FALSE(corla::IsPlainHelpTopic(shr::GString(u'a', 257)));
}

TEST(CorlaIpc, CachedBitmapsMustBeFilesInTheCacheFolder)
{
    namespace fs = std::filesystem;
    const shr::GString cache = corla::CacheFolder();
    ASSERT_FALSE(cache.IsEmpty());
    struct stat info {};
    ASSERT_EQ(stat(cache.ToUtf8().c_str(), &info), 0);
    // The folder must be open to its owner alone, with exactly the mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const fs::path folder(cache.ToUtf8());
    fs::create_directories(folder / "tiles");
    std::ofstream(folder / "tiles" / "a.tif") << "x";
    const fs::path outside = fs::temp_directory_path() / "corla-outside.tif";
    std::ofstream(outside) << "x";
    // Links from an earlier run are removed first, because creating a link fails when the name is
    // taken. Removing a link leaves its target alone.
    fs::remove(folder / "link.tif");
    fs::create_symlink(outside, folder / "link.tif");
    fs::remove(folder / "dirlink");
    fs::create_directory_symlink(fs::temp_directory_path(), folder / "dirlink");

    shr::GString reason;
    EXPECT_TRUE(corla::IsCachedBitmapPath(shr::GString::FromUtf8((folder / "tiles" / "a.tif").string()), cache, reason));
    // The outside file really exists and both links lead to real places, so those entries are
    // refused for where they lead and not for being missing.
    const struct {
        fs::path path;
        const char* why;
    } refused[] = {
        {outside, "outside"},
        {folder / "link.tif", "a link"},
        {folder / "dirlink" / "corla-outside.tif", "through a linked folder"},
        {folder / "tiles" / ".." / ".." / "corla-outside.tif", "climbing out"},
        {folder / "tiles", "a folder"},
        {folder / "missing.tif", "missing"},
        {"tiles/a.tif", "relative"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(corla::IsCachedBitmapPath(shr::GString::FromUtf8(r.path.string()), cache, reason)) << r.why;
        EXPECT_FALSE(reason.IsEmpty()) << r.why;
    }
    EXPECT_FALSE(corla::IsCachedBitmapPath(shr::GString::FromUtf8((folder / "tiles" / "a.tif").string()), u"", reason));
}

}  // namespace
