/*
 * Tests the helper functions against real archives, windows, bitmaps and menus. Two small
 * serializable classes count their constructions, which lets the archive tests prove when an
 * object was or was not made. LoadCause turns an archive exception into a number to compare. Tests
 * that need windows or drawing call EnsureApp first.
 */
#include <plotix_ui/MfcHelpers.h>

#include <plotix_err/ErrorReporter.h>

#include "TestApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace {

int g_sampleMade = 0;
int g_otherMade = 0;

class CUiSample : public CObject {
    DECLARE_SERIAL(CUiSample)
public:
    // Loading creates objects through this constructor too, so the counter shows whether an
    // archive read got that far.
    CUiSample() { ++g_sampleMade; }
    // Loading must read the fields in the order in which storing writes them.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << value << name;
        else
            ar >> value >> name;
    }
    int value = 0;
    CString name;
};
IMPLEMENT_SERIAL(CUiSample, CObject, 1)

class CUiOther : public CObject {
    DECLARE_SERIAL(CUiOther)
public:
    CUiOther() { ++g_otherMade; }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    }
    int value = 7;
};
IMPLEMENT_SERIAL(CUiOther, CObject, 1)

TEST(SerializeBytes, LayoutIsClassTagThenBackReferenceThenRecord)
{
    CUiSample sample;
    // Four different bytes make the byte order visible: the archive holds them as 04 03 02 01.
    sample.value = 0x01020304;
    sample.name = u"ab";
    const std::vector<BYTE> bytes = plotix_ui::SerializeToBytes(sample);
    // The name length 9 counts the letters of CUiSample. The pair 01 80 is 0x8001 with the low
    // byte first: the high bit marks a class and the 1 is its index. In the last row 02 is the
    // number of characters, not bytes.
    const std::vector<BYTE> expected = {
        0xFF, 0xFF,                                   // new class
        0x01, 0x00,                                   // schema
        0x09, 0x00, 'C', 'U', 'i', 'S', 'a', 'm', 'p', 'l', 'e',  // class name
        0x01, 0x80,                                   // the object: a reference to class 1
        0x04, 0x03, 0x02, 0x01,                       // value
        0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b', 0x00  // name, UTF-16
    };
    EXPECT_EQ(bytes, expected);

    // Taken after the sample was built, so the difference counts only what loading makes.
    const int made = g_sampleMade;
    std::unique_ptr<CObject> back = plotix_ui::SerializeFromBytes(bytes, *RUNTIME_CLASS(CUiSample));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(g_sampleMade, made + 1);
    auto* copy = DYNAMIC_DOWNCAST(CUiSample, back.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, 0x01020304);
    EXPECT_EQ(copy->name, CString(u"ab"));
}

TEST(SerializeBytes, EmptyGivesNull)
{
    EXPECT_EQ(plotix_ui::SerializeFromBytes({}, *RUNTIME_CLASS(CUiSample)), nullptr);
}

// Gives the cause of the archive exception, or -1 if loading throws none. An object that does load
// is dropped at once.
int LoadCause(const std::vector<BYTE>& bytes, const CRuntimeClass& expected)
{
    try {
        plotix_ui::SerializeFromBytes(bytes, expected);
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        // MFC exceptions caught by pointer must be released by the catcher.
        e->Delete();
        return cause;
    }
    return -1;
}

TEST(SerializeBytes, ForeignClassIsRefusedBeforeAnythingIsMade)
{
    CUiOther other;
    const std::vector<BYTE> bytes = plotix_ui::SerializeToBytes(other);
    // Both counts are taken after the local object was built, so any change would come from the
    // load.
    const int samples = g_sampleMade;
    const int others = g_otherMade;
    EXPECT_EQ(LoadCause(bytes, *RUNTIME_CLASS(CUiSample)), CArchiveException::badClass);
    EXPECT_EQ(g_sampleMade, samples);
    EXPECT_EQ(g_otherMade, others);
    // any serializable object is a CObject
    EXPECT_NE(plotix_ui::SerializeFromBytes(bytes, *RUNTIME_CLASS(CObject)), nullptr);
}

TEST(SerializeBytes, DamagedBytesEndInArchiveErrors)
{
    CUiSample sample;
    std::vector<BYTE> bytes = plotix_ui::SerializeToBytes(sample);
    // The sample's empty name takes four bytes, FF FE FF 00. Cutting three leaves a single FF, so
    // the data ends inside the string, after the class and value were read.
    std::vector<BYTE> cut(bytes.begin(), bytes.end() - 3);
    EXPECT_EQ(LoadCause(cut, *RUNTIME_CLASS(CUiSample)), CArchiveException::endOfFile);
    std::vector<BYTE> unknown = bytes;
    // Offset 6 is the first letter of the class name, after two bytes each for tag, schema and
    // length.
    unknown[6] = 'X';  // a class this program does not have
    EXPECT_EQ(LoadCause(unknown, *RUNTIME_CLASS(CObject)), CArchiveException::badClass);
    // A zero tag stands for a null object, which is not valid where a class is expected.
    std::vector<BYTE> nullTag = {0x00, 0x00};
    EXPECT_EQ(LoadCause(nullTag, *RUNTIME_CLASS(CObject)), CArchiveException::badIndex);
}

TEST(ClientLogSize, TruncatesTowardZero)
{
    EnsureApp();
    // The first row gives 10 * 1000000 and three quarters of it. The negative row tells truncation
    // from rounding down, which would give -2 for both. The last row checks that huge values stop
    // at the int limit.
    struct Case {
        int cx, cy;
        double size;
        long width, height;
    } cases[] = {
        {400, 300, 1000000.0, 10000000, 7500000},
        {3, 7, 1.0, 10, 23},         // 23.33...
        {400, 300, -0.15, -1, -1},   // -1.5 and -1.125
        {0, 300, 5.0, 50, 0},        // no width: no ratio
        {400, 300, 1e300, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        CWnd window;
        // The expected heights rely on the client area having exactly the size passed here.
        ASSERT_TRUE(window.CreateEx(0, nullptr, u"w", WS_OVERLAPPED, 0, 0, c.cx, c.cy, nullptr, nullptr));
        long width = 0;
        long height = 0;
        plotix_ui::GetClientLogSize(window, width, height, c.size);
        EXPECT_EQ(width, c.width) << c.cx << "x" << c.cy << " " << c.size;
        EXPECT_EQ(height, c.height) << c.cx << "x" << c.cy << " " << c.size;
    }
}

TEST(CachedBitmap, DirtyWhenSizeOrDepthDiffers)
{
    EnsureApp();
    CBitmap none;
    EXPECT_TRUE(plotix_ui::IsCachedBitmapDirty(CSize(800, 600), 32, none));

    CBitmap cached;
    ASSERT_TRUE(cached.CreateBitmap(800, 600, 1, 32, nullptr));
    EXPECT_FALSE(plotix_ui::IsCachedBitmapDirty(CSize(800, 600), 32, cached));
    EXPECT_TRUE(plotix_ui::IsCachedBitmapDirty(CSize(801, 600), 32, cached));
    EXPECT_TRUE(plotix_ui::IsCachedBitmapDirty(CSize(800, 601), 32, cached));
    EXPECT_TRUE(plotix_ui::IsCachedBitmapDirty(CSize(800, 600), 16, cached));

    // a handle that was deleted elsewhere cannot be described
    CBitmap stale;
    // Detach comes first so that the wrapper no longer owns the handle when it is deleted.
    HGDIOBJ h = cached.Detach();
    DeleteObject(h);
    stale.m_hObject = h;
    EXPECT_THROW(plotix_ui::IsCachedBitmapDirty(CSize(800, 600), 32, stale), plotix_err::PlotixWarning);
    // Cleared so that the destructor does not try to delete the dead handle.
    stale.m_hObject = nullptr;

    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, u"w", WS_OVERLAPPED, 0, 0, 801, 600, nullptr, nullptr));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap fits;
    // Made with the context's own depth, so only the size can make it dirty.
    ASSERT_TRUE(fits.CreateBitmap(801, 600, 1, memory.GetDeviceCaps(BITSPIXEL), nullptr));
    plotix_ui::DeleteBitmapIfDirty(window, memory, fits);
    EXPECT_NE(fits.GetSafeHandle(), nullptr);
    // One pixel narrower than the bitmap is enough for the next call to delete it.
    window.MoveWindow(0, 0, 800, 600);
    plotix_ui::DeleteBitmapIfDirty(window, memory, fits);
    EXPECT_EQ(fits.GetSafeHandle(), nullptr);
}

TEST(OffscreenDrawing, RendersThroughAMemoryContextAndCopiesBack)
{
    EnsureApp();
    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    int calls = 0;
    plotix_ui::RenderIntoBitmap(screen, bitmap, CSize(20, 10), [&](CDC& dc) {
        ++calls;
        dc.FillSolidRect(CRect(0, 0, 20, 10), RGB(255, 0, 0));
    });
    EXPECT_EQ(calls, 1);
    ASSERT_NE(bitmap.GetImage(), nullptr);
    EXPECT_EQ(bitmap.GetImage()->size(), QSize(20, 10));
    EXPECT_EQ(bitmap.GetImage()->pixel(5, 5), qRgb(255, 0, 0));

    // copied into another bitmap through BitBlt
    CBitmap target;
    ASSERT_TRUE(target.CreateBitmap(20, 10, 1, 32, nullptr));
    CDC into;
    ASSERT_TRUE(into.CreateCompatibleDC(nullptr));
    into.SelectObject(&target);
    plotix_ui::BitBlt(into, bitmap);
    // Takes the target out of the context before its pixels are read.
    into.SelectObject(static_cast<CBitmap*>(nullptr));
    // The last pixel of the 20 x 10 picture shows that the copy covers the full size.
    EXPECT_EQ(target.GetImage()->pixel(19, 9), qRgb(255, 0, 0));

    // failures draw nothing
    CDC noHandle;
    CBitmap unused;
    plotix_ui::RenderIntoBitmap(noHandle, unused, CSize(20, 10), [&](CDC&) { ++calls; });
    // A width of 0 makes the bitmap creation fail, so the drawing is not called and the bitmap
    // stays without a handle.
    plotix_ui::RenderIntoBitmap(screen, unused, CSize(0, 10), [&](CDC&) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(unused.GetSafeHandle(), nullptr);
    // The empty function is called only after the bitmap was made and selected, so this exception
    // also passes through the step that restores the old bitmap.
    EXPECT_THROW(plotix_ui::RenderIntoBitmap(screen, unused, CSize(4, 4), nullptr), std::bad_function_call);
}

TEST(MenuText, ByCommandIdThroughSubmenus)
{
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CMenu file;
    ASSERT_TRUE(file.CreatePopupMenu());
    file.AppendMenu(MF_STRING, 57600, u"&New\tCtrl+N");
    file.AppendMenu(MF_SEPARATOR);
    // Detach hands the popup over to the bar, which destroys it along with itself.
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), u"&File");
    bar.AppendMenu(MF_STRING, 57664, u"&About Plotix");

    // The item sits one level down, and its ampersand and tabbed shortcut come back unchanged.
    EXPECT_EQ(plotix_ui::GetMenuText(bar, 57600), CString(u"&New\tCtrl+N"));
    EXPECT_EQ(plotix_ui::GetMenuText(bar, 57664), CString(u"&About Plotix"));
    // No item has the id 1, so the text is empty.
    EXPECT_EQ(plotix_ui::GetMenuText(bar, 1), CString());

    CMenu empty;
    // A menu without items returns before any text is asked for.
    ASSERT_TRUE(empty.CreatePopupMenu());
    EXPECT_EQ(plotix_ui::GetMenuText(empty, 57600), CString());
    int notAMenu = 0;
    // The address of an int is no menu handle; IsMenu must turn it away.
    EXPECT_EQ(plotix_ui::GetMenuText(reinterpret_cast<HMENU>(&notAMenu), 57600), CString());
    EXPECT_EQ(plotix_ui::GetMenuText(nullptr, 57600), CString());
}

}  // namespace
