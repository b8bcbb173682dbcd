// The library's progress reporter: long operations of the outside libraries
// report through it, and it shows a small modeless "Progress" dialog (a
// message, a bar and Cancel) while the main window is disabled. The
// operation runs on the UI thread, so every progress call lets Qt process
// pending events: the bar repaints and Cancel takes its click. After Cancel
// the next progress call raises shr::AbortException.
#pragma once

#include <commonlib/GString.h>
#include <commonlib/IProgress.h>
#include <shrgui/DialogEx.h>
#include <mfcwnd/ProgressCtrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plvc {

class CProgressDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 21044, IDC_MESSAGE = 100, IDC_BAR = 101 };

    explicit CProgressDlg(CWnd* parent = nullptr);

    // Each is true unless the user has cancelled.
    bool SetTaskText(const CString& text);
    // Moves the bar to p x 10000 (nearest, halves away from zero) for p >= 0.
    bool SetProgressPos(double p);
    bool SetProgressIndeterminate();
    bool CheckForCancel() const { return m_bCancelled; }

    BOOL OnInitDialog() override;
    CProgressCtrl& Bar() { return m_Bar; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override;

private:
    CWnd m_Message;
    CProgressCtrl m_Bar;
    bool m_bCancelled = false;
};

class CIProgress : public shr::IProgress {
public:
    // Milliseconds of a tick counter that wraps around at 2^32.
    using TickSource = std::function<std::uint32_t()>;

    CIProgress();
    ~CIProgress() override;
    CIProgress(const CIProgress&) = delete;
    CIProgress& operator=(const CIProgress&) = delete;

    void ProgressStart(const shr::GString& message, int, int) override;
    void ProgressStop() override;
    void ProgressProportion(double p) override;
    void ProgressIndeterminate() override;
    void ProgressMessage(const shr::GString& message) override;

    bool CheckForCancel();
    CProgressDlg* GetProgressDlg() const { return m_pDlg.get(); }
    bool InProgress() const { return !m_Levels.empty(); }
    void ProgressNoShow(bool noShow) { m_bNoShow = noShow; }
    void SetTitleText(const CString& title);

    // Replaces the clock the delays are measured with (tests).
    void SetTickSource(TickSource ticks) { m_Ticks = std::move(ticks); }

private:
    struct Level {
        CString message;
        double proportion = 0.0;
    };

    // Counts the call, measures its delay and lets pending events through;
    // aborts without an open dialog.
    void BeginCall();
    void EndCall();
    void TakeDelay();
    void Stop();

    std::unique_ptr<CProgressDlg> m_pDlg;
    std::uint32_t m_nCalls = 0;
    std::uint32_t m_nLastCall = 0;
    std::uint32_t m_nMaxDelay = 0;
    std::vector<Level> m_Levels;
    bool m_bNoShow = false;
    TickSource m_Ticks;
};

}  // namespace plvc
