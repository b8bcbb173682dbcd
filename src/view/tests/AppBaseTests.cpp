// The multi-frame application base: a new project is reset to the project
// defaults and its view fits that page.
#include "TestApp.h"

#include "doc/PlotixDoc.h"
#include "view/ChildFrame.h"
#include "view/MSDIAPP.h"
#include "view/PlotixView.h"

#include "doc/tests/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr UINT kMainFrameId = 7101;
constexpr UINT kTemplateId = 7102;

CPlotixView* FirstPlotView(CDocument* doc)
{
    for (CView* v : doc->GetViews())
        if (auto* view = dynamic_cast<CPlotixView*>(v)) return view;
    return nullptr;
}

// The application base with its main frame and the project template.
class AppBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp(); }
    void SetUp() override
    {
        ASSERT_TRUE(main->LoadFrame(kMainFrameId));
        app.m_pMainWnd = main;
        app.AddDocTemplate(new CMultiDocTemplate(kTemplateId, RUNTIME_CLASS(CPlotixDoc), RUNTIME_CLASS(CChildFrame),
                                                 RUNTIME_CLASS(CPlotixView)));
    }
    void TearDown() override
    {
        main->DestroyWindow();  // the frame deletes itself
        EXPECT_EQ(app.m_pMainWnd, nullptr);
    }

    CMSDIWinApp app{u"view_tests"};
    CMDIFrameWnd* main = new CMDIFrameWnd;
};

TEST_F(AppBase, ANewProjectHasTheDefaultPageAndItsViewFitsIt)
{
    CDocument* opened = app.OpenDocumentFile(nullptr);
    ASSERT_NE(opened, nullptr);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    ASSERT_EQ(opened, doc);
    // 10 by 10 inches at 1000000 logical units per inch, centred on a square three times as large
    EXPECT_EQ(doc->GetPageRect(), CRect(10000000, 10000000, 20000000, 20000000));
    EXPECT_EQ(doc->m_ViewExtent, 30000000);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->m_Opening, 0);

    CPlotixView* view = FirstPlotView(doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetLogicalExtent(), doc->m_ViewExtent);

    // Fitted into its window: the page and its 2% margin span the window in
    // one direction, the whole page is inside and centred.
    view->ZoomFullExtents();
    CRect client;
    view->GetClientRect(&client);
    ASSERT_FALSE(client.IsRectEmpty());
    const CRect page = view->LogicalRectToClient(doc->GetPageRect());
    EXPECT_GT(page.left, 0);
    EXPECT_GT(page.top, 0);
    EXPECT_LT(page.right, client.Width());
    EXPECT_LT(page.bottom, client.Height());
    const double span = std::max(page.Width() * 1.04 / client.Width(), page.Height() * 1.04 / client.Height());
    EXPECT_NEAR(span, 1.0, 0.01);
    EXPECT_NEAR(page.Width(), page.Height(), 1.0);
    EXPECT_NEAR((page.left + page.right) / 2.0, client.Width() / 2.0, 1.0);
    EXPECT_NEAR((page.top + page.bottom) / 2.0, client.Height() / 2.0, 1.0);

    EXPECT_TRUE(app.CloseCurrentDocument());
    EXPECT_EQ(CPlotixDoc::GetCurrent(), nullptr);
}

// A path that is no project file, or a file that is no project, is named
// for what it is and opens nothing: without a project (as at start-up)
// none is made, so that the start-up ends; an open one stays.
TEST_F(AppBase, APathThatIsNoProjectOpensNothingAndLeavesTheOpenOne)
{
    RecordingPresenter presenter;
    plotix_err::IMessagePresenter* old = plotix_err::SetMessagePresenter(&presenter);
    plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string text = folder + "/plotix-not-a-project-" + std::to_string(::getpid()) + ".pjt";
    std::ofstream(text) << "Hello, this is text";

    EXPECT_EQ(app.OpenDocumentFile(CString::FromUtf8(folder)), nullptr);
    EXPECT_EQ(CPlotixDoc::GetCurrent(), nullptr);
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.Text(0), folder + " is a folder, not a project file.");
    plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    EXPECT_EQ(app.OpenDocumentFile(CString::FromUtf8(text)), nullptr);
    EXPECT_EQ(CPlotixDoc::GetCurrent(), nullptr);
    ASSERT_EQ(presenter.texts.size(), 2u);
    EXPECT_EQ(presenter.Text(1).rfind("The selected file is not a valid Plotix project file.", 0), 0u)
        << presenter.Text(1);

    CDocument* opened = app.OpenDocumentFile(nullptr);
    ASSERT_NE(opened, nullptr);
    for (const std::string& path : {folder, text}) {
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        EXPECT_EQ(app.OpenDocumentFile(CString::FromUtf8(path)), nullptr);
        EXPECT_EQ(CPlotixDoc::GetCurrent(), opened);
    }
    EXPECT_EQ(presenter.texts.size(), 4u);
    std::filesystem::remove(text);

    plotix_err::SetMessagePresenter(old);
    EXPECT_TRUE(app.CloseCurrentDocument());
}

}  // namespace
