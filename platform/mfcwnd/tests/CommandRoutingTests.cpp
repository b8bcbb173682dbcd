// Command routing through the active view, its document, the child frame,
// the main frame and the application; update handlers; menu actions.
#include "TestApp.h"

#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/Document.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WinApp.h>

#include <gtest/gtest.h>
#include <winapi/VirtualKeys.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_trace;

// Command ids: each target handles the ids listed for it.
enum : UINT { kViewOnly = 1001, kDocOnly, kChildOnly, kMainOnly, kAppOnly, kEveryone, kDocAndMain, kNobody,
              kPassOn };

class RouteDoc : public CDocument {
    DECLARE_DYNAMIC(RouteDoc)
    DECLARE_MESSAGE_MAP()
public:
    void OnDoc() { g_trace.push_back("doc"); }
};
IMPLEMENT_DYNAMIC(RouteDoc, CDocument)
BEGIN_MESSAGE_MAP(RouteDoc, CDocument)
ON_COMMAND(kDocOnly, OnDoc)
ON_COMMAND(kEveryone, OnDoc)
ON_COMMAND(kDocAndMain, OnDoc)
ON_COMMAND(kPassOn, OnDoc)
END_MESSAGE_MAP()

class RouteView : public CView {
    DECLARE_DYNCREATE(RouteView)
    DECLARE_MESSAGE_MAP()
public:
    void OnView() { g_trace.push_back("view"); }
    // passes the command on to the next target
    BOOL OnPassOn(UINT) { g_trace.push_back("view-pass"); return FALSE; }
    void OnUpdateView(CCmdUI* ui) { ui->Enable(FALSE); ui->SetCheck(1); }
};
IMPLEMENT_DYNCREATE(RouteView, CView)
BEGIN_MESSAGE_MAP(RouteView, CView)
ON_COMMAND(kViewOnly, OnView)
ON_COMMAND(kEveryone, OnView)
ON_COMMAND_EX(kPassOn, OnPassOn)
ON_UPDATE_COMMAND_UI(kViewOnly, OnUpdateView)
END_MESSAGE_MAP()

class RouteChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(RouteChild)
    DECLARE_MESSAGE_MAP()
public:
    void OnChild() { g_trace.push_back("child"); }
};
IMPLEMENT_DYNCREATE(RouteChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(RouteChild, CMDIChildWnd)
ON_COMMAND(kChildOnly, OnChild)
ON_COMMAND(kEveryone, OnChild)
END_MESSAGE_MAP()

class RouteMain : public CMDIFrameWnd {
    DECLARE_DYNCREATE(RouteMain)
    DECLARE_MESSAGE_MAP()
public:
    void OnMain() { g_trace.push_back("main"); }
};
IMPLEMENT_DYNCREATE(RouteMain, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(RouteMain, CMDIFrameWnd)
ON_COMMAND(kMainOnly, OnMain)
ON_COMMAND(kEveryone, OnMain)
ON_COMMAND(kDocAndMain, OnMain)
END_MESSAGE_MAP()

class RouteApp : public CWinApp {
    DECLARE_MESSAGE_MAP()
public:
    void OnApp() { g_trace.push_back("app"); }
};
BEGIN_MESSAGE_MAP(RouteApp, CWinApp)
ON_COMMAND(kAppOnly, OnApp)
ON_COMMAND(kEveryone, OnApp)
END_MESSAGE_MAP()

class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        g_trace.clear();
        main = new RouteMain;
        ASSERT_TRUE(main->LoadFrame(7001));
        app.m_pMainWnd = main;
        doc = new RouteDoc;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(RouteView);
        context.m_pCurrentDoc = doc;
        child = new RouteChild;
        ASSERT_TRUE(child->LoadFrame(7002, WS_CHILD | WS_OVERLAPPED, main, &context));
        child->InitialUpdateFrame(doc, TRUE);
        view = dynamic_cast<RouteView*>(child->GetActiveView());
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        // the frames and the view inside delete themselves
        main->DestroyWindow();
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        delete doc;
    }

    RouteApp app;
    RouteMain* main = nullptr;
    RouteChild* child = nullptr;
    RouteDoc* doc = nullptr;
    RouteView* view = nullptr;
};

TEST_F(RoutingTest, CommandsGoToViewDocumentChildFrameMainFrameThenApplication)
{
    struct Case {
        UINT id;
        std::vector<std::string> trace;
        bool handled;
    };
    const Case cases[] = {
        {kViewOnly, {"view"}, true},   {kDocOnly, {"doc"}, true},       {kChildOnly, {"child"}, true},
        {kMainOnly, {"main"}, true},   {kAppOnly, {"app"}, true},       {kEveryone, {"view"}, true},
        {kDocAndMain, {"doc"}, true},  {kNobody, {}, false},            {kPassOn, {"view-pass", "doc"}, true},
    };
    EXPECT_EQ(main->MDIGetActive(), child);
    for (const Case& c : cases) {
        g_trace.clear();
        EXPECT_EQ(main->OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr) != FALSE, c.handled) << c.id;
        EXPECT_EQ(g_trace, c.trace) << c.id;
    }
    // a WM_COMMAND sent to the main frame takes the same road
    g_trace.clear();
    main->SendMessage(WM_COMMAND, kDocOnly, 0);
    EXPECT_EQ(g_trace, std::vector<std::string>{"doc"});
}

TEST_F(RoutingTest, UpdateHandlersEnableAndCheckAndUnhandledCommandsAreDisabled)
{
    CCmdUI viewUi;
    viewUi.m_nID = kViewOnly;
    EXPECT_TRUE(viewUi.DoUpdate(main, TRUE));
    EXPECT_FALSE(viewUi.m_bEnabled);
    EXPECT_EQ(viewUi.m_nCheck, 1);

    CCmdUI appUi;  // a command handler but no update handler: enabled
    appUi.m_nID = kAppOnly;
    EXPECT_FALSE(appUi.DoUpdate(main, TRUE));
    EXPECT_TRUE(appUi.m_bEnabled);

    CCmdUI noneUi;  // no handler at all: disabled, but only when asked for
    noneUi.m_nID = kNobody;
    noneUi.DoUpdate(main, TRUE);
    EXPECT_FALSE(noneUi.m_bEnabled);
    CCmdUI keepUi;
    keepUi.m_nID = kNobody;
    keepUi.DoUpdate(main, FALSE);
    EXPECT_TRUE(keepUi.m_bEnabled);
    EXPECT_TRUE(g_trace.empty());  // probing never runs a handler
}

TEST_F(RoutingTest, MenuActionsSendTheirCommandAndFollowUpdateHandlers)
{
    HINSTANCE module = AfxRegisterModule("routing-test");
    AfxRegisterMenu(module, 7003,
                    {MenuPopup(u"&Test", {MenuCommand(kViewOnly, u"View"), MenuSeparator(),
                                          MenuCommand(kDocOnly, u"Doc\tCtrl+D"), MenuCommand(kNobody, u"None")})});
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCE(7003));
    ASSERT_NE(menu, nullptr);
    QMenuBar bar;
    mfcwnd::FillMenu(&bar, nullptr, menu, main);
    ASSERT_EQ(bar.actions().size(), 1);
    QMenu* popup = bar.actions().front()->menu();
    ASSERT_NE(popup, nullptr);
    const QList<QAction*> items = popup->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[1]->isSeparator());

    main->UpdateMenuActions(popup);
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_FALSE(items[3]->isEnabled());

    items[2]->trigger();
    EXPECT_EQ(g_trace, std::vector<std::string>{"doc"});
    DestroyMenu(menu);
}

// Window objects of a document template, counted while they live.
int g_alive = 0;

std::vector<int> g_events;  // the document events heard, in order

class LifetimeDoc : public CDocument {
    DECLARE_DYNCREATE(LifetimeDoc)
public:
    LifetimeDoc() { ++g_alive; }
    ~LifetimeDoc() override { --g_alive; }
    // only "/opens" opens
    BOOL OnOpenDocument(const char16_t* path) override { return CString(path) == CString(u"/opens"); }
    void OnDocumentEvent(DocumentEvent event) override { g_events.push_back(event); }
};
IMPLEMENT_DYNCREATE(LifetimeDoc, CDocument)

class LifetimeView : public CView {
    DECLARE_DYNCREATE(LifetimeView)
public:
    LifetimeView() { ++g_alive; }
    ~LifetimeView() override { --g_alive; }
};
IMPLEMENT_DYNCREATE(LifetimeView, CView)

class LifetimeChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(LifetimeChild)
public:
    LifetimeChild() { ++g_alive; }
    ~LifetimeChild() override { --g_alive; }
};
IMPLEMENT_DYNCREATE(LifetimeChild, CMDIChildWnd)

// Frames and views live on the heap and go with their windows: a closed
// document takes its child frame and view along, a document that does not
// open leaves nothing behind (nor in its template's list), and the main
// window, once destroyed, is no longer the application's.
TEST(WindowLifetime, FramesAndViewsGoWithTheirWindows)
{
    EnsureApp();
    RouteApp app;
    auto* main = new RouteMain;
    ASSERT_TRUE(main->LoadFrame(7001));
    app.m_pMainWnd = main;
    auto* docTemplate =
        new CMultiDocTemplate(7002, RUNTIME_CLASS(LifetimeDoc), RUNTIME_CLASS(LifetimeChild), RUNTIME_CLASS(LifetimeView));
    app.AddDocTemplate(docTemplate);

    CDocument* doc = docTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(g_alive, 3);
    doc->OnCloseDocument();
    EXPECT_EQ(g_alive, 0);

    EXPECT_EQ(docTemplate->OpenDocumentFile(u"/nowhere/file.doc"), nullptr);
    EXPECT_EQ(g_alive, 0);
    EXPECT_TRUE(docTemplate->GetDocuments().empty());

    // a new and an opened document each hear that they are ready, once; one
    // that failed to open hears nothing
    doc = docTemplate->OpenDocumentFile(u"/opens");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(g_events, (std::vector<int>{CDocument::onAfterNewDocument, CDocument::onAfterOpenDocument}));
    doc->OnCloseDocument();

    // the main window's frames go with it; their document stays open
    ASSERT_NE(docTemplate->OpenDocumentFile(nullptr), nullptr);
    main->DestroyWindow();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(g_alive, 1);
    app.CloseAllDocuments(FALSE);
    EXPECT_EQ(g_alive, 0);
}

TEST(Accelerators, KeySequenceText)
{
    struct Case {
        ACCEL accel;
        const char* text;
    };
    const Case cases[] = {{{FVIRTKEY | FCONTROL, 'N', 1}, "Ctrl+N"},
                          {{FVIRTKEY | FALT, 0x7A, 2}, "Alt+F11"},
                          {{FVIRTKEY | FALT, VK_RETURN, 3}, "Alt+Return"},
                          {{FVIRTKEY | FSHIFT, VK_F1, 4}, "Shift+F1"},
                          {{FVIRTKEY, VK_DELETE, 5}, "Del"},
                          {{FVIRTKEY, 0xE5, 6}, ""}};
    for (const Case& c : cases) EXPECT_EQ(AfxAcceleratorKeySequence(c.accel).toStdString(), c.text);
}

}  // namespace
