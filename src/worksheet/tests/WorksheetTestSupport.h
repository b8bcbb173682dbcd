// What the worksheet layer's tests share: one Qt application, the layer
// started once with a capturing error bridge, and a temporary folder.
#pragma once

#include "worksheet/WksDoc.h"
#include "worksheet/WksLib.h"
#include "worksheet/WksView.h"
#include "worksheet/WlCellFormat.h"

#include <commonlib/Exception.h>
#include <commonlib/IError.h>
#include <commonlib/IProgress.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <plotix_test/ModalAnswer.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wks_test {

// Every report the layer hands to its error bridge.
struct CapturingError : shr::IError {
    struct Report {
        std::string caption, message, module, file;
        int line = 0;
    };
    std::vector<Report> reports;
    int Warning(WarnStyle, const shr::GString& caption, const shr::GString& message) override
    {
        reports.push_back({caption.ToUtf8(), message.ToUtf8(), {}, {}, 0});
        return 1;
    }
    int ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString& module,
                 const shr::GString& file, int line) override
    {
        reports.push_back({caption.ToUtf8(), message.ToUtf8(), module.ToUtf8(), file.ToUtf8(), line});
        return 1;
    }
    int ErrorMsg(const shr::GString& caption, const shr::GString& message) override
    {
        return ErrorMsg(caption, message, {}, {}, 0);
    }
    std::string Last() const { return reports.empty() ? std::string() : reports.back().message; }
};

inline CapturingError& Errors()
{
    static CapturingError errors;
    return errors;
}

// Action notifications the layer sends, with the range of 10000.
struct Note {
    int code;
    wkslib2::WlRange range;
};
inline std::vector<Note>& Notes()
{
    static std::vector<Note> notes;
    return notes;
}

inline int RecordNotify(wkslib2::HWKS window, int code, void* data)
{
    Note note{code, {}};
    if (code == wkslib2::WLN_CELLS_CHANGED && data) note.range = *static_cast<wkslib2::WlRange*>(data);
    if (code >= 10000) Notes().push_back(note);
    return wkslib2::wlDefaultNotify(window, code, data);
}

inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "worksheet_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

inline QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

inline std::string Write(const std::string& name, const std::string& bytes)
{
    const std::string path = Folder().path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The layer, started once for the test program (wks.ini in the temporary folder).
inline wkslib2::HWKSINST StartLayer()
{
    EnsureApp();
    if (wkslib2::Wl().engine) return wkslib2::Wl().engine;
    Write("wks.ini", "[Settings]\nDateTimeSupport=1\n");
    wkslib2::wlSetModuleFolder(shr::GString(Folder().path().toStdU16String()));
    wkslib2::WLINIT init;
    init.applicationName = u"Plotix";
    init.error = &Errors();
    init.notify = &RecordNotify;
    init.registryKey = u"Software\\Vantrel Software\\Plotix\\5\\Wks\\";
    return wkslib2::wlInitialize(init);
}

// Once a modal dialog of the type (and of that title, when one is given) is
// open, act on it; null when none opened within five seconds.
template <typename Dialog = QWidget>
void OnModal(std::function<void(Dialog*)> act, const QString& title = {})
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act, title] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        const bool match = dialog && dialog->isVisible() && (title.isEmpty() || dialog->windowTitle() == title);
        if (!match && ++*tries < 1000) return;
        timer->stop();
        timer->deleteLater();
        act(match ? dialog : nullptr);
    });
    timer->start();
}

// A view of the document in a visible host window (the view is destroyed with its window).
inline wkslib2::CWksView* ShowView(CWnd& parent, wkslib2::CWksDoc& doc)
{
    if (!parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr)) return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    auto* view = new wkslib2::CWksView;
    if (!view->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, parent.GetSafeHwnd(),
                        reinterpret_cast<HMENU>(1), &context))
        return nullptr;
    return view;
}

// A test on one hidden worksheet window of the started layer, with the
// notes and reports of earlier tests cleared.
struct WindowTest : ::testing::Test {
    void SetUp() override
    {
        StartLayer();
        w = wks2::wksCreateWindow(wkslib2::Wl().engine);
        Notes().clear();
        Errors().reports.clear();
    }
    void TearDown() override { wks2::wksDestroyWindow(w); }
    // A number (-1 for any other cell) and the text of a cell.
    double Number(int r, int c)
    {
        double v = -1;
        return wks2::wksGetCell(w, r, c, &v, 8) == wks2::WKS_CELL_NUMBER ? v : -1;
    }
    std::string Text(int r, int c)
    {
        shr::GString t;
        wks2::wksGetCell(w, r, c, t);
        return t.ToUtf8();
    }
    wkslib2::HWKS w = nullptr;
};

// A progress bridge that cancels once it has been told of a number of fractions.
struct CancellingProgress : shr::IProgress {
    int left;
    explicit CancellingProgress(int n) : left(n) {}
    void ProgressStart(const shr::GString&, int, int) override {}
    void ProgressStop() override {}
    void ProgressProportion(double) override
    {
        if (--left < 0) shr::ThrowAbortException(u"test", __LINE__);
    }
    void ProgressIndeterminate() override {}
    void ProgressMessage(const shr::GString&) override {}
};

// The help pages the layer shows while it lives, in the order shown.
struct CapturingHelp : wkslib2::IWlHelp {
    CapturingHelp() : saved(wkslib2::Wl().help) { wkslib2::Wl().help = this; }
    ~CapturingHelp() override { wkslib2::Wl().help = saved; }
    CapturingHelp(const CapturingHelp&) = delete;
    CapturingHelp& operator=(const CapturingHelp&) = delete;
    void ShowHelpPage(const shr::GString& page, const shr::GString&) override { pages.push_back(page.ToUtf8()); }
    std::vector<std::string> pages;
    wkslib2::IWlHelp* saved;
};

// A cell format: number type and decimals, background, alignment and flags.
inline wks2::WKSFORMAT Fmt(int type, int digits, unsigned background = wkslib2::kNoBackground, int alignment = 0,
                           unsigned flags = 0)
{
    wks2::WKSFORMAT f;
    f.numberType = static_cast<std::uint8_t>(type);
    f.decimals = static_cast<std::uint8_t>(digits);
    f.background = background;
    f.alignment = static_cast<std::uint16_t>(alignment);
    f.flags = static_cast<std::uint16_t>(flags);
    return f;
}

}  // namespace wks_test
