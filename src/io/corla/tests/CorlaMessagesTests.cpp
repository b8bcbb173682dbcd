// The program's handling of the downloader's messages, against a receiver
// that records what it is handed.
#include <corlaipc/CorlaMessages.h>

#include "CorlaIpcTestSupport.h"

#include <commonlib/Exception.h>
#include <crskernel/KnownSystems.h>
#include <vtexchange/TrObjects.h>

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A copy of what the tests compare: Transfer gets its object by reference, so nothing of it is
// kept beyond the call. The event starts at -1 to show that no layer mark has set it.
struct Recorded {
    std::string kind;
    shr::GString name;
    int event = -1;
    double coefficients[6] = {};
    shr::Box2d box;
    int width = 0;
    shr::GString source, title;
};

// Keeps the messages in place of showing them, so that tests run without a window; caption and
// text are joined with a slash to compare both at once.
class RecordingError : public corla::NullError {
public:
    int ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString&, const shr::GString&,
                 int) override
    {
        shown.push_back(caption + u" / " + message);
        return 0;
    }
    std::vector<shr::GString> shown;
};

// Topic and file are joined, so an expected entry that holds just the topic also proves that no
// file name was passed.
class RecordingHelp : public shr::IHelp {
public:
    void ShowHelp(const shr::GString& topic, const shr::GString& file) override { topics.push_back(topic + file); }
    std::vector<shr::GString> topics;
};

// Stands in for the program's import at the far end of OnPipeMessage. Objects are told apart by
// their dynamic type; one of another type would still be recorded, with an empty kind, so the size
// checks would notice it.
class Recorder : public corla::IoTransfer {
public:
    explicit Recorder(const shr::Box2d* extents = nullptr)
        : IoTransfer(extents, std::make_shared<RecordingError>(), std::make_shared<RecordingHelp>())
    {
    }
    void Transfer(vtio::TrBase& object) override
    {
        Recorded r;
        if (auto* layer = dynamic_cast<vtio::TrLayer*>(&object)) {
            r.kind = "layer";
            r.name = layer->name;
            r.event = layer->event;
        } else if (auto* crs = dynamic_cast<vtio::TrCRS*>(&object)) {
            r.kind = "crs";
            // Goes from the definition through its warp to the six coefficients, and so relies on
            // the message having produced a system with a warp.
            static_cast<const gcs::GCSDef*>(crs->GetCSDef())->GetWarp()->GetCoefficients(r.coefficients);
        } else if (auto* image = dynamic_cast<vtio::TrImage*>(&object)) {
            r.kind = "image";
            r.box = image->GetBBox();
            r.width = image->GetWidth();
            r.source = image->GetAttributes().Get(u"VT_DataSource");
            r.title = image->GetAttributes().Get(u"VT_LayerTitle");
        }
        received.push_back(r);
    }
    // The casts hold because the constructor above installs exactly these two types.
    RecordingError& Errors() { return static_cast<RecordingError&>(GetError()); }
    RecordingHelp& Help() { return static_cast<RecordingHelp&>(GetHelp()); }
    std::vector<Recorded> received;
};

using corla::testing::Utf16;

// Sends the text alone, without the four count bytes: the server takes those off before it calls
// OnPipeMessage.
void Send(Recorder& r, std::u16string_view text) { corla::OnPipeMessage(r, Utf16(text)); }

// A 4 x 3 GeoTIFF in the cache folder.
std::string CachedImage(const char* name)
{
    // The drivers must be registered before GTiff can be looked up. The image has three byte
    // bands, and GDALClose writes it to disk, so it has to come before the path is used.
    GDALAllRegister();
    const std::string path = (std::filesystem::path(corla::CacheFolder().ToUtf8()) / name).string();
    GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), 4, 3, 3, GDT_Byte, nullptr);
    GDALClose(ds);
    return path;
}

class CorlaMessagesTest : public ::testing::Test {
protected:
    // Messages with a crs part look up coordinate systems, so the kernel is initialized before
    // each test of this fixture.
    void SetUp() override { gcs::GCSInitialize(nullptr, true); }
};

// The second message has its keys in another order, which must not matter. The third names both a
// begin and an end: it yields one object, the begin of A, so three messages give three objects.
TEST_F(CorlaMessagesTest, LayerMarks)
{
    Recorder r;
    Send(r, u"target=import\ntype=layer\nbegin=Roads");
    Send(r, u"type=layer\nend=Roads\ntarget=import");
    Send(r, u"target=import\ntype=layer\nbegin=A\nend=B");
    ASSERT_EQ(r.received.size(), 3u);
    EXPECT_EQ(r.received[0].event, vtio::TrLayer::BEGIN);
    EXPECT_EQ(r.received[0].name, shr::GString(u"Roads"));
    EXPECT_EQ(r.received[1].event, vtio::TrLayer::END);
    EXPECT_EQ(r.received[2].event, vtio::TrLayer::BEGIN);
    EXPECT_EQ(r.received[2].name, shr::GString(u"A"));
}

// Every text must raise and leave the receiver untouched. They cover a missing or unknown target
// or type, values compared with their case, missing fields, a number that is none and a line
// without a key.
TEST_F(CorlaMessagesTest, MalformedMessagesReachNothing)
{
    const char16_t* const malformed[] = {
        u"target=import\r\ntype=layer\r\nbegin=Roads\r\n",  // CR LF: target is "import\r"
        u"target=import\ntype=layer",
        u"target=Import\ntype=layer\nbegin=A",
        u"target=import\ntype=tile",
        u"type=layer\nbegin=A",
        u"target=help",
        u"target=import\ntype=crs\nbitmapWidth=1",
        u"target=import\ntype=crs\nwmsProjCode=CRS:84\nbitmapWidth=x\nbitmapHeight=1\nboundsleft=0\nboundstop=0\n"
        u"boundsright=1\nboundsbottom=1",
        u"target=import\ntype=bitmap",
        u"target=import\n=x",
    };
    for (const char16_t* text : malformed) {
        SCOPED_TRACE(shr::GString(text).ToUtf8());
        // A fresh recorder for each text, so that nothing an earlier one left behind can hide or
        // cause a failure.
        Recorder r;
        EXPECT_THROW(Send(r, text), shr::InternalErrorException);
        EXPECT_TRUE(r.received.empty());
    }
    Recorder r;
    EXPECT_NO_THROW(corla::OnPipeMessage(r, {}));  // only logged
    EXPECT_TRUE(r.received.empty());
}

// The numbers are those of the pixel mapping test: 100 columns over 10 units and 50 rows over 5
// give steps of 0.1, with row 0 at the top, y = 5. Here they travel through the whole message.
TEST_F(CorlaMessagesTest, CrsMessageGivesAWarpFromPixelsToBounds)
{
    Recorder r;
    Send(r, u"target=import\ntype=crs\nwmsProjCode=EPSG:4326\nbitmapWidth=100\nbitmapHeight=50\n"
            u"boundsleft=0\nboundstop=5\nboundsright=10\nboundsbottom=0");
    ASSERT_EQ(r.received.size(), 1u);
    const double expected[6] = {0.1, 0, 0, 0, -0.1, 5};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(r.received[0].coefficients[i], expected[i]) << i;
}

// These messages are well formed but cannot be carried out. Unlike a malformed one, each shows a
// text to the user and then raises AbortException.
TEST_F(CorlaMessagesTest, CrsFailuresAreShownAndAbort)
{
    const struct {
        const char16_t* code;
        const char16_t* size;
        const char* shown;
    } cases[] = {
        {u"FOO:1", u"bitmapWidth=10\nbitmapHeight=10",
         "Projection code lookup failed. / Malformed WMS coordinate system specification string.  "
         "Expected CRS, EPSG, or AUTO2 for first parameter, found 'FOO'"},
        {u"CRS:84", u"bitmapWidth=0\nbitmapHeight=10",
         "Projection code lookup failed. / The image has no size or its bounds have no extent: it cannot be placed."},
    };
    for (const auto& c : cases) {
        Recorder r;
        const shr::GString text = shr::GString(u"target=import\ntype=crs\nwmsProjCode=") + c.code + u"\n" + c.size +
                                  u"\nboundsleft=0\nboundstop=0\nboundsright=1\nboundsbottom=1";
        EXPECT_THROW(Send(r, text.str()), shr::AbortException);
        EXPECT_TRUE(r.received.empty());
        // Exactly one message: the failure must not be shown again on its way out.
        ASSERT_EQ(r.Errors().shown.size(), 1u);
        EXPECT_EQ(r.Errors().shown[0].ToUtf8(), c.shown);
    }
}

TEST_F(CorlaMessagesTest, BitmapFromTheCacheIsSnappedToTheExtents)
{
    const std::string path = CachedImage("tile.tif");
    // The left side is 5e-11 off the extents and becomes 10. The top is 0.2 off, far more than the
    // tolerance, and stays 50.2. The width of 4 proves that the file itself was opened, and the
    // two VT_ lines must arrive as attributes of the image.
    const shr::Box2d extents(10, 40, 20, 50);
    Recorder r(&extents);
    const shr::GString text = shr::GString(u"target=import\ntype=bitmap\nbitmapFile=") + shr::GString::FromUtf8(path) +
                              u"\nboundsleft=10.00000000005\nboundsright=20\nboundstop=50.2\nboundsbottom=40\n"
                              u"VT_DataSource=https://maps.example/wms\nVT_LayerTitle=Streets";
    Send(r, text.str());
    ASSERT_EQ(r.received.size(), 1u);
    EXPECT_EQ(r.received[0].kind, "image");
    EXPECT_EQ(r.received[0].width, 4);
    EXPECT_EQ(r.received[0].box, shr::Box2d(10, 40, 20, 50.2));
    EXPECT_EQ(r.received[0].source, shr::GString(u"https://maps.example/wms"));
    EXPECT_EQ(r.received[0].title, shr::GString(u"Streets"));
}

TEST_F(CorlaMessagesTest, BitmapsOutsideTheCacheAreDropped)
{
    const std::filesystem::path outside = std::filesystem::temp_directory_path() / "corla-outside.tif";
    // A valid image is copied, so its place is the one thing that can have it refused. The message
    // is dropped without raising, which lets a transfer go on, and the file must still be there
    // afterwards.
    std::filesystem::copy_file(CachedImage("copy.tif"), outside, std::filesystem::copy_options::overwrite_existing);
    Recorder r;
    const shr::GString text = shr::GString(u"target=import\ntype=bitmap\nbitmapFile=") +
                              shr::GString::FromUtf8(outside.string()) +
                              u"\nboundsleft=0\nboundsright=1\nboundstop=0\nboundsbottom=1";
    EXPECT_NO_THROW(Send(r, text.str()));
    EXPECT_TRUE(r.received.empty());
    EXPECT_TRUE(std::filesystem::exists(outside));
}

// Five requests give three topics: the address and the path that climbs out are dropped quietly,
// without an exception and without a call to the help.
TEST_F(CorlaMessagesTest, OnlyPlainHelpTopicsReachTheHelp)
{
    Recorder r;
    Send(r, u"target=help\ntopic=maps/online.htm");
    Send(r, u"target=help\ntopic=");
    Send(r, u"target=help\ntopic=https://evil.example/x");
    Send(r, u"target=help\ntopic=../../etc/passwd");
    Send(r, u"target=help\ntarget=import\ntopic=x");  // the first target counts
    EXPECT_EQ(r.Help().topics, (std::vector<shr::GString>{u"maps/online.htm", u"", u"x"}));
}

// Uses a help request and a layer mark, one for each kind of target, since the two end at
// different members of the receiver.
TEST_F(CorlaMessagesTest, NullTransferDropsEverything)
{
    corla::NullTransfer null;
    EXPECT_NO_THROW(corla::OnPipeMessage(null, Utf16(u"target=help\ntopic=x")));
    EXPECT_NO_THROW(corla::OnPipeMessage(null, Utf16(u"target=import\ntype=layer\nbegin=A")));
}

// Two entries remain: "key" with its first value, and "applog", which is a key of its own because
// case counts. The refused "appLog" raises and must leave no entry behind.
TEST(CorlaTransfer, OptionsKeepTheFirstValueAndAppLogMustExist)
{
    corla::NullTransfer t;
    t.SetOption(u"key", u"first");
    t.SetOption(u"key", u"second");
    t.SetOption(u"applog", u"/no/such/file");  // another key: not checked
    EXPECT_THROW(t.SetOption(u"appLog", u"/no/such/file"), shr::InternalErrorException);
    EXPECT_EQ(t.GetOptions().size(), 2u);
    EXPECT_EQ(t.GetOptions()[0].second, shr::GString(u"first"));
}

}  // namespace
