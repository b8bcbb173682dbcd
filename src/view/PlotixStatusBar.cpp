/*
 * Keeps the main frame's four text panes up to date, with the bar in use reached through one
 * file-level pointer. A signed count decides whether a text goes straight to its pane or waits in
 * a map: creating the bar raises the count, each open gauge lowers it, and the raise that makes it
 * positive again writes the waiting texts out. Apart from that, the idle update refreshes the
 * panes from the active view and the current document.
 */
#include "PlotixStatusBar.h"

#include "MainFrm.h"
#include "PlotixView.h"
#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"

#include <QWidget>

IMPLEMENT_DYNAMIC(CPlotixStatusBar, CBCGPStatusBar)

namespace {
CPlotixStatusBar* g_statusBar = nullptr;
constexpr const char16_t* kPane0Sample = u" Need a good size text for status bar and a bit more width";
constexpr const char16_t* kPane2Sample = u"Segment: 3423423.233";
}  // namespace

CPlotixStatusBar* GetPlotixStatusBar() { return g_statusBar; }
void SetPlotixStatusBar(CPlotixStatusBar* bar) { g_statusBar = bar; }

CPlotixStatusBar::CPlotixStatusBar() = default;

CPlotixStatusBar::~CPlotixStatusBar()
{
    // Destroying a bar that is not the registered one leaves the pointer alone.
    if (g_statusBar == this) g_statusBar = nullptr;
}

bool CPlotixStatusBar::CreateBar(CWnd* parent)
{
    if (!Create(parent, 0x50008200, 59393)) return false;
    static const UINT indicators[4] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!SetIndicators(indicators, 4)) return false;
    MeasurePanes();
    // Texts that came while the count was still 0 are dropped, so a new bar starts without
    // leftovers.
    m_WaitingTexts.clear();
    ++m_CreatedCount;
    return true;
}

void CPlotixStatusBar::MeasurePanes()
{
    const int w0 = MeasureText(kPane0Sample);
    const int w2 = MeasureText(kPane2Sample);
    // Pane 0 goes first because the next two calls read its ID and style back.
    SetPaneInfo(0, ID_SEPARATOR, SBPS_NORMAL, w0);
    SetPaneInfo(1, GetItemID(0), SBPS_NORMAL, w0);
    SetPaneInfo(2, GetItemID(0), GetPaneStyle(0) | SBPS_STRETCH, w2);
}

void CPlotixStatusBar::SetPaneTextIfCreated(int pane, LPCTSTR text)
{
    if (m_CreatedCount > 0)
        SetPaneText(pane, text, TRUE);
    else
        m_WaitingTexts[pane] = text ? text : u"";
    if (QWidget* w = GetWidget()) w->repaint();
}

void CPlotixStatusBar::RaiseCreatedCount()
{
    // With two gauges open the count is -1: the first close makes it 0 and returns, the second
    // makes it 1 and writes the texts.
    if (++m_CreatedCount <= 0) return;
    // what the program wrote while the gauges held the panes: the current
    // layer's name after an import, the selection after a command
    std::map<int, CString> waiting;
    // The swap empties the member first, so the loop walks a private copy.
    waiting.swap(m_WaitingTexts);
    for (const auto& [pane, text] : waiting) SetPaneText(pane, text, TRUE);
}

LRESULT CPlotixStatusBar::OnSetText(WPARAM wParam, LPARAM lParam)
{
    const auto* text = reinterpret_cast<LPCTSTR>(lParam);
    if (text && CString(text) == CString(u"~")) return CBCGPStatusBar::OnSetText(wParam, reinterpret_cast<LPARAM>(m_IdleText.GetString()));
    return CBCGPStatusBar::OnSetText(wParam, lParam);
}

void CPlotixStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHndler)
{
    CBCGPStatusBar::OnUpdateCmdUI(target, disableIfNoHndler);
    if (GetCount() < 4) return;
    const CString pane0 = GetPaneText(0);
    if (pane0 == CString(u"   ") || pane0 == CString(u"~")) {
        auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
        CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
        if (child) {
            if (auto* view = dynamic_cast<CPlotixView*>(child->GetActiveView()))
                if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->UpdateSelectionStatus(view);
        } else {
            for (int i = 0; i < 4; ++i) SetPaneText(i, u"", TRUE);
        }
        // Pane 3 is therefore refreshed only on passes where pane 0 holds some other text.
        return;
    }
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) return;
    // the coordinate-system pane: empty for an uncalibrated project,
    // "Cartesian" for a calibration without a coordinate system; the name of
    // a coordinate system comes with the calibration's coordinate-system part
    CCalibrationObject& calib = doc->GetTabCalib();
    const bool isDefault = !calib.IsCalibrated() && calib.GetNumPoints() == 0;
    if (!isDefault && calib.m_UseCoordSys == 0)
        SetPaneText(3, u"Cartesian", TRUE);
    else
        SetPaneText(3, u"", TRUE);
}
