// Window, drawing, file and memory utilities.
#include "TestApp.h"
#include "doc/FileUtils.h"
#include "doc/tests/ProjectTestSupport.h"
#include "view/WindowUtils.h"

#include "objects/DrawUtils.h"
#include "objects/ScopedGraphicsState.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/Menu.h>
#include <plotix_err/Presenter.h>
#include <vtrender/Graphics.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Exercises helper functions for windows, menus, tool tips, drawing, text files, memory blocks and
// file handles, mostly by calling them on live objects and reading the state back. The fixture
// supplies a parent window, a temporary folder and a presenter that records error messages in
// place of showing them. SetUp starts the application before it creates the window. TearDown puts
// the former presenter back, since the recording one ends with the fixture, and deletes the folder
// with what Write left in it.
class UtilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        old = plotix_err::SetMessagePresenter(&presenter);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"Parent", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("plotix-utility-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        plotix_err::SetMessagePresenter(old);
        std::filesystem::remove_all(dir);
    }
    CString Write(const char* name, const std::string& bytes)
    {
        // Binary mode keeps the bytes as given, line ends included. The temporary stream closes at
        // the end of this statement, so the file is complete before its path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return CString::FromUtf8((dir / name).string());
    }

    RecordingPresenter presenter;
    plotix_err::IMessagePresenter* old = nullptr;
    CWnd parent;
    std::filesystem::path dir;
};

TEST_F(UtilityTest, ComboListHeightRedrawGuardAndFonts)
{
    CComboBox combo;
    // The width of 130 - 10 = 120 is checked again below, because setting the list height must
    // neither move nor resize the closed control.
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(10, 20, 130, 60), &parent, 5));
    auto* qcombo = qobject_cast<QComboBox*>(combo.GetWidget());
    const QPoint placed = qcombo->pos();
    SetComboDropDownHeight(&combo, 7);
    EXPECT_EQ(qcombo->maxVisibleItems(), 7);
    EXPECT_EQ(qcombo->pos(), placed);
    EXPECT_EQ(qcombo->width(), 120);
    SetComboDropDownHeight(nullptr, 3);  // nothing to do

    {
        ScopedNoRedraw outer(&parent);
        EXPECT_FALSE(parent.GetWidget()->updatesEnabled());
    }
    EXPECT_TRUE(parent.GetWidget()->updatesEnabled());

    for (const QString& family : QFontDatabase().families()) {
        if (family.contains(u'[')) continue;  // foundry-qualified names
        // The lower-case name shows that the lookup ignores case.
        const std::u16string face(reinterpret_cast<const char16_t*>(family.toLower().utf16()));
        EXPECT_TRUE(IsFontAvailable(CString(face))) << family.toStdString();
        // One plain family is enough. Without any the loop checks nothing.
        break;
    }
    EXPECT_FALSE(IsFontAvailable(u"No Such Face 7f3a"));
    EXPECT_FALSE(IsFontAvailable(u""));
}

TEST_F(UtilityTest, MenuItemsAreFoundByTheirExactText)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    const std::u16string longText(90, u'x');
    menu.AppendMenu(MF_STRING, 1, u"&Open");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 2, u"&Close");
    menu.AppendMenu(MF_STRING, 3, longText.c_str());
    // 2 is both the command id and the zero-based position of this item, because the separator
    // takes position 1.
    EXPECT_EQ(FindMenuItemByText(&menu, u"&Close"), 2);
    EXPECT_EQ(FindMenuItemByText(&menu, u"&close"), -1);  // case counts
    EXPECT_EQ(FindMenuItemByText(&menu, u"Close"), -1);
    // Only 79 characters of a text are read.
    EXPECT_EQ(FindMenuItemByText(&menu, CString(longText)), -1);
    // The 90 characters of the item are read as 79, so a search for 79 matches and the search for
    // the full text above cannot.
    EXPECT_EQ(FindMenuItemByText(&menu, CString(std::u16string(79, u'x'))), 3);
    EXPECT_EQ(FindMenuItemByText(nullptr, u"&Open"), -1);
}

TEST_F(UtilityTest, ToolTipTextComesFromTheControlsStringResource)
{
    constexpr UINT kId = 43117;
    AfxRegisterString(kId, u"Zoom to the whole page");
    CWnd tool, tipWindow, other;
    ASSERT_TRUE(tool.Create(nullptr, u"", WS_CHILD, CRect(0, 0, 10, 10), &parent, kId));
    ASSERT_TRUE(tipWindow.Create(nullptr, u"", WS_CHILD, CRect(0, 0, 10, 10), &parent, 0));
    ASSERT_TRUE(other.Create(nullptr, u"", WS_CHILD, CRect(0, 0, 10, 10), &parent, 43118));

    // Sends one tool tip request and returns whether it was handled, together with the text. The
    // result starts at 99, a value that shows afterwards whether the handler wrote to it: 0 when
    // handled, still 99 when not.
    const auto ask = [&](UINT_PTR idFrom, UINT flags, LRESULT& result) {
        TOOLTIPTEXTW tip{};
        tip.hdr = NMHDR{tipWindow.GetSafeHwnd(), idFrom, TTN_NEEDTEXTW};
        tip.uFlags = flags;
        result = 99;
        const BOOL handled = OnToolTipNeedText(&tip.hdr, &result);
        return std::make_pair(handled, CString(tip.lpszText ? tip.lpszText : u""));
    };
    LRESULT result = 0;
    // By control id, and by window handle.
    EXPECT_EQ(ask(kId, 0, result), std::make_pair(TRUE, CString(u"Zoom to the whole page")));
    EXPECT_EQ(result, 0);
    // Qt keeps the topmost child last in the list. The window named other was created after
    // tipWindow, so tipWindow is last only if the call raised it.
    EXPECT_EQ(parent.GetWidget()->children().back(), tipWindow.GetWidget());  // raised
    // With TTF_IDISHWND the id field carries a window handle, and the string is found through that
    // window's control id, here kId.
    EXPECT_EQ(ask(reinterpret_cast<UINT_PTR>(tool.GetSafeHwnd()), TTF_IDISHWND, result).first, TRUE);
    // A control without a string, id 0 and another notification show nothing.
    EXPECT_EQ(ask(reinterpret_cast<UINT_PTR>(other.GetSafeHwnd()), TTF_IDISHWND, result),
              std::make_pair(FALSE, CString()));
    EXPECT_EQ(result, 99);
    EXPECT_EQ(ask(0, 0, result).first, FALSE);
    // This is a bare header without the tool tip fields behind it, so the handler must check the
    // notification code before it uses the larger structure.
    NMHDR plain{tipWindow.GetSafeHwnd(), kId, 0};
    EXPECT_FALSE(OnToolTipNeedText(&plain, &result));

    // Resource texts longer than the buffer are cut to 79 characters.
    AfxRegisterString(kId + 5, std::u16string(100, u'y').c_str());
    // No window here has the id kId + 5. Without the handle flag the id alone picks the string.
    EXPECT_EQ(ask(kId + 5, 0, result).second, CString(std::u16string(79, u'y')));
}

TEST_F(UtilityTest, XorRectangleErasesItselfAndMappingResets)
{
    CDC dc;
    CBitmap bitmap;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 50, 40));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(CRect(0, 0, 50, 40), RGB(255, 255, 255));

    // A mapping left behind by someone else is undone first.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(3, 3);
    dc.SetViewportOrg(7, 7);
    ResetDeviceMapping(&dc);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    EXPECT_EQ(dc.GetWindowOrg(), CPoint(0, 0));
    EXPECT_EQ(dc.GetViewportExt(), CSize(1, 1));

    // A deep copy, since the bitmap's own image is about to be drawn on.
    const QImage before = bitmap.GetImage()->copy();
    const RECT r{5, 5, 40, 30};
    // R2_NOTXORPEN stores the inverse of pen XOR pixel. For the blue channel of the dark blue pen,
    // 0x80 on white 0xFF gives 0x80, so the first pass shows the pen's own colour. The second pass
    // combines 0x80 with 0x80 and gives 0xFF, which is white again.
    DrawXorRect(&dc, r);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    EXPECT_EQ(dc.GetROP2(), R2_NOTXORPEN);
    dc.DeleteDC();  // ends the painting
    const QImage once = bitmap.GetImage()->copy();
    int changed = 0, kept = 0;
    // The right edge counts too, so the top line has 40 - 5 + 1 = 36 pixels, and each must be
    // either dark blue or untouched white.
    for (int x = r.left; x <= r.right; ++x) {
        const QColor c(once.pixel(x, r.top));
        if (c == QColor(0, 0, 128)) ++changed;
        if (c == QColor(Qt::white)) ++kept;
    }
    EXPECT_GT(changed, 5);  // dotted: some pixels dark blue, some untouched
    EXPECT_GT(kept, 5);
    EXPECT_EQ(changed + kept, r.right - r.left + 1);
    EXPECT_EQ(QColor(once.pixel(20, 20)), QColor(Qt::white));  // outline only

    // The first context was deleted to finish its painting, so the second pass needs a new one on
    // the same bitmap.
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SelectObject(&bitmap);
    DrawXorRect(&dc, r);
    dc.DeleteDC();
    EXPECT_EQ(*bitmap.GetImage(), before);
}

TEST_F(UtilityTest, BoxesDrawWithTheirOwnPenAndBrushAndRestoreTheContexts)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    vtd::Graphics g(&painter);
    // The odd colours and the width of 4 differ from what the box functions are given, so a pen or
    // brush that was not restored would show in the checks.
    const vtd::Pen pen(shr::Color4b(1, 2, 3), 4.0);
    const vtd::Brush brush(shr::Color4b(9, 9, 9));
    g.SetPen(pen);
    g.SetBrush(brush);

    DrawBoxOutline(g, shr::Box2d(5, 5, 35, 35), shr::Color4b(255, 0, 0), 2.0);
    FillBox(g, shr::Box2d(15, 15, 25, 25), shr::Color4b(0, 0, 255));
    EXPECT_EQ(g.GetPen().GetColor(), pen.GetColor());
    EXPECT_EQ(g.GetPen().GetWidth(), 4.0);
    EXPECT_EQ(g.GetBrush().GetForegroundColor(), brush.GetForegroundColor());
    {
        ScopedPen keep(g);  // keeps only
        g.SetPen(vtd::Pen::Null());
    }
    EXPECT_EQ(g.GetPen().GetColor(), pen.GetColor());
    // Ends the painting before the pixels are read.
    painter.end();

    EXPECT_EQ(QColor(image.pixel(5, 20)), QColor(Qt::red));     // the outline, 4 to 6
    // This point lies between the outline's inner edge at 6 and the filled box at 15. Had the
    // outline used the context's brush, it would be nearly black.
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(Qt::white));  // not filled
    EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(Qt::blue));   // the filled box
}

TEST_F(UtilityTest, SmallTextFilesFillAWindowAndOthersAreReported)
{
    CWnd label;
    ASSERT_TRUE(label.Create(nullptr, u"", WS_CHILD, CRect(0, 0, 10, 10), &parent, 3));
    CString text;

    // The single byte 0xE0 becomes U+00E0, so the file is read in a one-byte encoding. Alone
    // before a space it would not be valid UTF-8.
    EXPECT_TRUE(LoadSmallTextFileIntoWindow(&label, Write("note.txt", "Ready \xe0 go\r\n")));
    label.GetWindowText(text);
    EXPECT_EQ(text, CString(u"Ready \u00e0 go\r\n"));
    EXPECT_TRUE(presenter.texts.empty());

    // 500 bytes is the largest size accepted, and the 501 bytes below are refused.
    EXPECT_TRUE(LoadSmallTextFileIntoWindow(&label, Write("full.txt", std::string(500, 'a'))));
    label.GetWindowText(text);
    EXPECT_EQ(text.GetLength(), 500);

    struct Case {
        const char* what;
        CString path;
    };
    const Case refused[] = {
        {"too long", Write("long.txt", std::string(501, 'b'))},
        {"missing", CString::FromUtf8((dir / "none.txt").string())},
        {"a folder", CString::FromUtf8(dir.string())},
    };
    // All three failures give the same single message with the path in it. The presenter is
    // cleared for each case, so the count of 1 belongs to that case alone.
    for (const Case& c : refused) {
        presenter.Clear();
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        EXPECT_FALSE(LoadSmallTextFileIntoWindow(&label, c.path)) << c.what;
        EXPECT_EQ(presenter.texts.size(), 1u) << c.what;
        EXPECT_TRUE(presenter.Saw("The file " + c.path.ToUtf8() + " is too large to show here or cannot be read."))
            << c.what;
    }
    label.GetWindowText(text);
    EXPECT_EQ(text.GetLength(), 500);  // unchanged

    // A window that takes no text is reported, yet the file was read.
    presenter.Clear();
    plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    EXPECT_TRUE(LoadSmallTextFileIntoWindow(nullptr, Write("note2.txt", "x")));
    EXPECT_EQ(presenter.texts.size(), 1u);
}

TEST_F(UtilityTest, GlobalBlocksCopyAndFileHandlesMoveExactCounts)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    // The zero byte in the middle shows that the copy goes by the block's size. A string copy
    // would stop after "abc".
    std::memcpy(GlobalLock(block), "abc\0ef", 6);
    GlobalUnlock(block);
    HGLOBAL copy = CopyGlobalMemory(block);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, block);
    EXPECT_EQ(GlobalSize(copy), 6u);
    EXPECT_EQ(std::memcmp(GlobalLock(copy), "abc\0ef", 6), 0);
    GlobalUnlock(copy);
    // GlobalUnlock returns FALSE when the lock count is already zero, so a lock left behind by
    // CopyGlobalMemory would make this TRUE.
    EXPECT_FALSE(GlobalUnlock(block));  // the source is left unlocked
    GlobalFree(copy);
    GlobalFree(block);
    EXPECT_EQ(CopyGlobalMemory(nullptr), nullptr);
    EXPECT_EQ(CopyGlobalMemory(block), nullptr);  // freed

    const std::string path = (dir / "exact.bin").string();
    const HFILE out = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_TRUE(WriteExactly(out, "12345678", 8));
    ::close(out);
    const HFILE in = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    char buffer[16] = {};
    EXPECT_TRUE(ReadExactly(in, buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "12345");
    // The first read took 5 of the 8 bytes. A short read counts as failure, even though some bytes
    // were there.
    EXPECT_FALSE(ReadExactly(in, buffer, 5));  // only 3 bytes remain
    EXPECT_FALSE(WriteExactly(in, "x", 1));    // opened for reading
    ::close(in);
}

}  // namespace
