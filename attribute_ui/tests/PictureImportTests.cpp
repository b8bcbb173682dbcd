/*
 * Exercises CImport against real files written into a temporary folder, driving its dialogs as a
 * user would. ImportPath blocks while a format or progress dialog is up, so a test that has to
 * click arms plvc_test::WhenShown first, and the timer acts inside the dialog's own event loop.
 * Message boxes go to RecordedBoxes instead of the screen. The results are then read back from the
 * importer's public members: the path list, the bitmap and the progress state.
 */
#include "PlvcTestUtil.h"

#include <plvc/PictureImport.h>

#include <commonlib/Exception.h>
#include <mfcwnd/CWnd.h>

#include <gdal_priv.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <string>

namespace {

using PlvComLib4::CImport;
using PlvComLib4::CMatchFilterDlg;
using plvc_test::WhenShown;

// Turns Qt's active modal widget back into its CWnd wrapper. The dynamic_cast gives null when
// another kind of dialog is up, so a caller has to test the result before use.
CMatchFilterDlg* ShownSelectFormat()
{
    QWidget* w = QApplication::activeModalWidget();
    return w ? dynamic_cast<CMatchFilterDlg*>(CWnd::FromHandle(mfcwnd::HandleOf(w))) : nullptr;
}

// The qobject_cast yields null if the control with that id is not a button, while the id itself
// must exist, since GetDlgItem's result is used at once.
QAbstractButton* Button(CWnd& dialog, int id) { return qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id)->GetWidget()); }

std::vector<std::u16string> Rows(CListBox& list)
{
    std::vector<std::u16string> rows;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        rows.push_back(text.str());
    }
    return rows;
}

// The fixture's members outlive each test's importer, so the folder is still there while the
// importer closes its files. PlainInternalErrors makes an internal error reach the test as a plain
// exception.
class PictureImportTest : public ::testing::Test {
protected:
    void SetUp() override { plvc_test::TestApp(); }
    // Widgets released with deleteLater wait for an event loop that the test program does not run
    // between tests. Sending the deferred deletes here keeps one test's closed dialogs from being
    // seen by the next.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Paints a pattern that differs by channel, so a swapped channel or flipped row shows up in a
    // comparison. Pixel (10, 2), for example, gets red 30, green 10, blue 12 and alpha 210. Alpha
    // stays between 200 and 249, so it also differs from a plain opaque fill.
    CString WritePng(const char* name, int w, int h)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(x * 3 % 256, y * 5 % 256, (x + y) % 256, 200 + x % 50));
        const CString path = m_dir.File(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path.ToUtf8()), "PNG"));
        return path;
    }

    plvc_test::TempDir m_dir;
    plvc_test::PlainInternalErrors m_plainErrors;
};

TEST_F(PictureImportTest, RecognisedPngImportsWithoutTheFormatDialog)
{
    const CString path = WritePng("pattern.png", 21, 13);
    plvc_test::RecordedBoxes boxes;
    CImport import;
    ASSERT_TRUE(import.ImportPath(nullptr, 2, path));
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(import.m_Paths.size(), 1u);
    EXPECT_EQ(import.m_Paths[0], path);
    ASSERT_EQ(import.m_Dib.GetWidth(), 21);
    ASSERT_EQ(import.m_Dib.GetHeight(), 13);
    const QImage image(QString::fromStdString(path.ToUtf8()));
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x) {
            // The bitmap stores its bottom row first, four bytes to a pixel in the order blue,
            // green, red, alpha. With 13 rows, image row 0 is found at stored row 12 and image row
            // 12 at stored row 0.
            const BYTE* p = import.m_Dib.GetBits() + std::size_t(12 - y) * import.m_Dib.GetStride() + std::size_t(x) * 4;
            const QRgb c = image.pixel(x, y);
            ASSERT_EQ(p[0], qBlue(c));
            ASSERT_EQ(p[1], qGreen(c));
            ASSERT_EQ(p[2], qRed(c));
            ASSERT_EQ(p[3], qAlpha(c));
        }
    EXPECT_FALSE(import.InProgress());
    EXPECT_EQ(import.GetRegistryRoot(), CString(u"Software\\Vantrel Software\\Plotix\\5\\io"));
}

TEST_F(PictureImportTest, UnreadablePngOffersItsFiltersThenAllAndReportsTheFailedImport)
{
    const CString path = m_dir.File("broken.png");
    plvc_test::WriteText(path, "this is not a picture");
    plvc_test::RecordedBoxes boxes;
    CImport import;
    std::vector<std::u16string> matching, all;
    std::u16string message;
    int expectedIndex = -1;
    // This must be armed before ImportPath, which does not return until the format dialog closes.
    // The lambda copies what it sees into locals, because the dialog is gone by the time the
    // checks below run.
    WhenShown([] { return QApplication::activeModalWidget(); },
              [&](QWidget*) {
                  CMatchFilterDlg* dlg = ShownSelectFormat();
                  ASSERT_NE(dlg, nullptr);
                  message = qobject_cast<QLabel*>(dlg->GetDlgItem(CMatchFilterDlg::IDC_MESSAGE)->GetWidget())->text().toStdU16String();
                  matching = Rows(dlg->List());
                  EXPECT_EQ(dlg->List().GetCurSel(), 0);
                  QTest::mouseClick(Button(*dlg, CMatchFilterDlg::IDC_SHOW_ALL), Qt::LeftButton);
                  EXPECT_TRUE(dlg->GetShowAll());
                  all = Rows(dlg->List());
                  // the TIFF entry of the full list
                  for (int i = 0; i < dlg->List().GetCount(); ++i)
                      if (all[std::size_t(i)].rfind(u"TIFF", 0) == 0) {
                          // Item data carries the filter's index and is what identifies the
                          // choice. In the full list it equals the row number, which would not
                          // have to hold for a shortened list.
                          dlg->List().SetCurSel(i);
                          expectedIndex = static_cast<int>(dlg->List().GetItemData(i));
                          EXPECT_EQ(expectedIndex, i);
                      }
                  QTest::mouseClick(Button(*dlg, IDOK), Qt::LeftButton);
              });
    EXPECT_FALSE(import.ImportPath(nullptr, 2, path));
    EXPECT_EQ(message, u"The format of broken.png cannot be automatically determined.");
    ASSERT_EQ(matching.size(), 1u);
    EXPECT_EQ(matching[0], u"Portable Network Graphics (png)");
    EXPECT_GT(all.size(), 4u);
    EXPECT_GE(expectedIndex, 0);
    EXPECT_TRUE(import.m_Dib.IsEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The message has to name TIFF, the format picked by hand, and not the one suggested by the
    // file's extension.
    EXPECT_NE(boxes.boxes[0].text.find(u"Unable to read"), std::u16string::npos);
    EXPECT_NE(boxes.boxes[0].text.find(u"TIFF"), std::u16string::npos);
}

TEST_F(PictureImportTest, UnknownExtensionAndNonLocalPathsAreRefusedWithAMessage)
{
    const CString junk = m_dir.File("mystery.xyz");
    plvc_test::WriteText(junk, "nothing");
    plvc_test::RecordedBoxes boxes;
    CImport import;
    EXPECT_FALSE(import.ImportPath(nullptr, 2, junk));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              u"No filters were found that could read 'mystery.xyz'.  It appears the format is not supported.");
    // The same importer is used again, so this also shows that a refused import does not block the
    // next one. The recorder keeps both messages, hence index 1 below.
    EXPECT_FALSE(import.ImportPath(nullptr, 2, u"/vsicurl/http://example.invalid/p.png"));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_NE(boxes.boxes[1].text.find(u"not a local file"), std::u16string::npos);
    EXPECT_TRUE(import.m_Dib.IsEmpty());
}

TEST_F(PictureImportTest, CancelInTheProgressDialogAddsNothing)
{
    // The picture is large so that the import is still running when the 5 ms timer looks for the
    // dialog; a small one could finish before the click.
    const CString path = WritePng("large.png", 1500, 1500);
    CImport import;
    bool clicked = false;
    WhenShown(
        [&import]() -> QWidget* {
            // The progress dialog exists only while a level is open, and its window may come later
            // than the object. Returning null until both are there makes WhenShown try again.
            auto* dlg = import.GetProgressDlg();
            return dlg && dlg->GetSafeHwnd() ? dlg->GetWidget() : nullptr;
        },
        [&](QWidget*) {
            QTest::mouseClick(Button(*import.GetProgressDlg(), IDCANCEL), Qt::LeftButton);
            clicked = true;
        });
    // Cancelling leaves ImportPath as an exception, unlike a failed read, which returns false. The
    // progress level must be closed on that way out too, as InProgress shows below.
    EXPECT_THROW(import.ImportPath(nullptr, 2, path), shr::AbortException);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(import.m_Dib.IsEmpty());
    EXPECT_FALSE(import.InProgress());
}

TEST_F(PictureImportTest, AMultiImageFileKeepsTheLastImage)
{
    GDALAllRegister();
    const CString path = m_dir.File("pages.tif");
    const std::string file = path.ToUtf8();
    // Page 0 is 5 pixels wide with its first band filled with 20, page 1 is 8 wide and filled with
    // 220. The different widths and fills tell which page ended up in the bitmap.
    for (int page = 0; page < 2; ++page) {
        GDALDataset* mem = GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 5 + page * 3, 4, 3, GDT_Byte, nullptr);
        mem->GetRasterBand(1)->Fill(page ? 220 : 20);
        // Page 0 creates the file, and page 1 needs this option to be added to it; without the
        // option the second copy would replace the first.
        char** options = page ? CSLSetNameValue(nullptr, "APPEND_SUBDATASET", "YES") : nullptr;
        // Closing the copy writes it out to disk, which must happen before the next round appends
        // to the same file.
        GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(file.c_str(), mem, FALSE, options, nullptr, nullptr));
        CSLDestroy(options);
        GDALClose(mem);
    }
    plvc_test::RecordedBoxes boxes;
    CImport import;
    ASSERT_TRUE(import.ImportPath(nullptr, 2, path));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(import.m_Dib.GetWidth(), 8);
    // Byte 2 is the red of the first stored pixel, and red comes from band 1, the band that was
    // filled.
    EXPECT_EQ(import.m_Dib.GetBits()[2], 220);
}

}  // namespace
