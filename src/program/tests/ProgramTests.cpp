// The program from start-up to a new project on screen and back: the real
// application object under the off-screen platform, with the settings and
// the user's folders in a temporary place.
#include <PlotixApp.h>
#include <PlotixDoc.h>
#include <AppLogging.h>

#include <commonlib/Logger.h>

#include <MainFrm.h>
#include <plotixView.h>

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <winapi/Registry.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <iostream>

#include <unistd.h>

namespace {

class QuietPresenter : public plotix_err::IMessagePresenter {
public:
    int ShowMessageBox(const CString& text, const CString&, UINT, QWidget*) override
    {
        shown.push_back(text);
        return IDOK;
    }
    void Beep(UINT) override {}
    std::vector<CString> shown;
};

TEST(Program, StartsWithANewProjectAndDrawsItsPage)
{
    QuietPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    const BOOL started = app.InitInstance();
    if (!started) {
        // what the start-up logged tells why
        std::ifstream log(GetLogFilePath().ToUtf8());
        std::cerr << log.rdbuf() << CString(shr::g_Logger.GetBufferedMessages()).ToUtf8();
    }
    ASSERT_TRUE(started);
    CPlotixDoc* doc = app.GetDoc(true);
    CPlotixView* view = app.GetView(true);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"CheckUpdate", 0), 1);

    QWidget* widget = view->GetWidget();
    ASSERT_NE(widget, nullptr);
    widget->resize(400, 300);
    view->ZoomFullExtents();
    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull());

    // the page's left edge, in client pixels, differs from the background beside it
    CPoint corners[2] = {doc->GetPageRect().TopLeft(), doc->GetPageRect().BottomRight()};
    view->LogicalToClient(corners, 2);
    const int left = std::min(corners[0].x, corners[1].x);
    const int top = std::min(corners[0].y, corners[1].y);
    const int bottom = std::max(corners[0].y, corners[1].y);
    ASSERT_GT(left, 2);
    ASSERT_LT(top, bottom);
    const int y = (top + bottom) / 2;
    const QRgb outside = image.pixel(left - 2, y);
    bool border = false;
    for (int dx = -1; dx <= 1; ++dx)
        if (image.pixel(left + dx, y) != outside) border = true;
    EXPECT_TRUE(border) << "no page border at x=" << left;

    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"CheckUpdate", 1), 0);
    plotix_err::SetMessagePresenter(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = std::filesystem::temp_directory_path() / ("plotix-program-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    qputenv("XDG_CONFIG_HOME", (home / "config").string().c_str());
    qputenv("XDG_DATA_HOME", (home / "data").string().c_str());
    qputenv("HOME", home.string().c_str());
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::filesystem::remove_all(home);
    return rc;
}
