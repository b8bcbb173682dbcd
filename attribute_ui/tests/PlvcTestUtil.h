// Helpers shared by the library's tests: archives in memory, recorded
// message boxes and temporary folders.
#pragma once

#include "../src/LocalUtil.h"

#include <mfc/ArchiveBytes.h>
#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <plvc/ColorTable.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>
#include <mfcwnd/WinApp.h>
#include <shrgui/PaletteWnd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plvc_test {

// One Qt application for the whole test program, on the offscreen platform.
inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "plvc_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The program's one application object (main window, recent files), made once.
inline CWinApp& TestApp()
{
    EnsureApp();
    static CWinApp* app = [] {
        auto* a = new CWinApp(u"Plotix");
        a->m_pRecentFileList = std::make_unique<CRecentFileList>(0, u"Recent File List", u"File%d", 4);
        return a;
    }();
    return *app;
}

using Bytes = std::vector<BYTE>;

inline Bytes Store(const std::function<void(CArchive&)>& write) { return mfc::StoreToBytes(write); }

// Runs `read` over the bytes; returns the archive exception's cause, or -1
// when none was raised.
inline int Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) { return mfc::LoadCause(bytes, read); }

// While this lives, internal errors raise commonlib's own exception, with no
// reporter (which other tests may have created) in between.
class PlainInternalErrors {
public:
    PlainInternalErrors() : m_previous(shr::CSystemInfo::Instance().InternalErrorHandler(nullptr)) {}
    ~PlainInternalErrors() { shr::CSystemInfo::Instance().InternalErrorHandler(std::move(m_previous)); }

private:
    shr::InternalErrorHandlerFn m_previous;
};

struct Box {
    std::u16string caption;
    std::u16string text;
    UINT type;
};

// Records every message box instead of showing it.
class RecordedBoxes {
public:
    RecordedBoxes()
    {
        m_previous = plvc::SetMessageBoxPresenter([this](const CString& caption, const CString& text, UINT type) {
            boxes.push_back({caption.str(), text.str(), type});
            if (whileShown) whileShown();
            return answer;
        });
    }
    ~RecordedBoxes() { plvc::SetMessageBoxPresenter(std::move(m_previous)); }
    std::vector<Box> boxes;
    int answer = IDOK;
    // Runs while a box is up (a real box of the test's own, say).
    std::function<void()> whileShown;

private:
    plvc::MessageBoxPresenter m_previous;
};

class TempDir {
public:
    TempDir()
    {
        auto base = std::filesystem::temp_directory_path() / "plvc-tests";
        std::filesystem::create_directories(base);
        std::string tmpl = (base / "XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
    CString File(const char* name) const { return CString::FromUtf8((path / name).string()); }
};

inline void WriteText(const CString& path, const std::string& text)
{
    FILE* f = std::fopen(path.ToUtf8().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

inline std::string ReadText(const CString& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.ToUtf8().c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace plvc_test

namespace plvc_test {

// Points the library at a temporary "Attrib.ini" and fills the global
// colour and line-style tables from it; restores the previous state after.
class GlobalTables : public ::testing::Test {
protected:
    static constexpr const char* kAttrib =
        "[Colors]\r\nRed=255 0 0\r\nSky Blue=135 206 235\r\nNameless=1 2 3\r\n"
        "[Line Styles]\r\nSolid=#0\r\nDash=#1\r\nShort=40 40\r\nWide=250 125\r\nDotty=10 30\r\n";

    void SetUp() override
    {
        m_oldPath = plvc::GetLibraryState().attribFilePath;
        attrib = dir.File("Attrib.ini");
        WriteText(attrib, kAttrib);
        plvc::GetLibraryState().attribFilePath = attrib;
        plvc::GetGlobalColorTable()->Import(nullptr);
        plvc::GetGlobalLineStyleTable()->Import(nullptr);
    }
    void TearDown() override
    {
        plvc::GetLibraryState().attribFilePath = m_oldPath;
        plvc::GetGlobalColorTable()->RemoveAll();
        plvc::GetGlobalLineStyleTable()->RemoveAll();
    }

    TempDir dir;
    CString attrib;
    PlainInternalErrors plainErrors;

private:
    CString m_oldPath;
};

// Runs `act` once on the window `find` gives, as soon as it shows (inside
// the modal loop that shows it). A window that never shows ends the wait
// after two seconds, closing whatever popup or modal window is up.
inline void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, find, act] {
        QWidget* w = find();
        if (!w && ++*tries < 400) return;
        timer->stop();
        timer->deleteLater();
        if (w) {
            act(w);
        } else if (QWidget* up = QApplication::activePopupWidget()) {
            ADD_FAILURE() << "the expected window did not show";
            up->close();
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the expected window did not show";
            modal->close();
        }
    });
    timer->start();
}

inline QWidget* ActivePopup() { return QApplication::activePopupWidget(); }

// Clicks the middle of a cell of a palette or table control, and then
// double-clicks it when asked.
inline void ClickCell(QWidget* grid, int cell, bool doubleClick = false)
{
    ASSERT_NE(grid, nullptr);
    auto* table = dynamic_cast<shrgui::CPaletteWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(grid)));
    ASSERT_NE(table, nullptr);
    RECT r{};
    ASSERT_TRUE(table->GetItemRect(cell, r));
    const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QTest::mouseClick(grid, Qt::LeftButton, {}, at);
    if (doubleClick) QTest::mouseDClick(grid, Qt::LeftButton, {}, at);
}

// The control of a dialog (or panel) widget by its id.
inline QWidget* ControlOf(QWidget* dialog, int id)
{
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->property("plxCtrlId").isValid() && w->property("plxCtrlId").toInt() == id) return w;
    return nullptr;
}

}  // namespace plvc_test
