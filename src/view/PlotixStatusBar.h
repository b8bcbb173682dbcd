// The main frame's status bar: four panes (messages and selection; cursor
// coordinates and the progress bar; measurements, stretching; the current
// coordinate system's name), the idle text shown for the frame's idle
// prompt "~", and the idle update of the selection and coordinate-system
// panes.
#pragma once

#include <bcg/BCGPBars.h>

#include <map>

class CPlotixStatusBar : public CBCGPStatusBar {
    DECLARE_DYNAMIC(CPlotixStatusBar)
public:
    CPlotixStatusBar();
    ~CPlotixStatusBar() override;

    bool CreateBar(CWnd* parent);
    // Sets the pane's text when the bar exists; repaints the bar at once.
    // While a gauge holds the panes the text waits, the last one of each
    // pane, and comes in when the last gauge gives the bar back.
    void SetPaneTextIfCreated(int pane, LPCTSTR text);
    void SetIdleText(LPCTSTR text) { m_IdleText = text ? text : u""; }
    const CString& GetIdleText() const { return m_IdleText; }
    bool IsCreated() const { return m_CreatedCount > 0; }
    // A progress gauge holds the panes while it lives: each open gauge
    // lowers the count by one, and its close raises it again.
    void LowerCreatedCount() { --m_CreatedCount; }
    void RaiseCreatedCount();
    // Set when a gauge wrote its time remaining into pane 2; the gauge that
    // gives the bar back takes the pane back too, whichever gauge wrote it.
    void SetTimeShown(bool shown) { m_TimeShown = shown; }
    bool IsTimeShown() const { return m_TimeShown; }
    // The pane widths of a new bar (panes 0 to 2).
    void MeasurePanes();
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHndler) override;

    // The view writes selection and measurement feedback only while set.
    bool m_bFeedback = true;

protected:
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam) override;

private:
    int m_CreatedCount = 0;
    std::map<int, CString> m_WaitingTexts;  // by pane, written while a gauge held the panes
    bool m_TimeShown = false;
    CString m_IdleText;
};

// The status bar of the main frame, once it exists (null before and after).
CPlotixStatusBar* GetPlotixStatusBar();
void SetPlotixStatusBar(CPlotixStatusBar* bar);
