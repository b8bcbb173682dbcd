/*
 * Connects a window to a document and gives it scroll bars of its own. CreateWidget puts the
 * drawing widget into a ScrollHolder if a scroll style is set; a bar action is undone, sent to the
 * view as a scroll message, and passed by OnWndMsg to OnHScroll or OnVScroll and on to OnScroll,
 * for a derived class to act on. m_bars keeps range, page and position per bar, and SetScrollInfo
 * copies them to the Qt bar. OnDestroy detaches the view from frame, document and holder before
 * PostNcDestroy deletes it.
 */
#include <mfcwnd/Document.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/View.h>
#include <mfcwnd/ScrollBar.h>

#include <QEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <climits>

IMPLEMENT_DYNAMIC(CView, CWnd)

namespace {

// The client area of a view with scroll bars: the view's own widget, with
// the bars beside it in a holder that takes the view's place in its parent.
class ScrollHolder : public QWidget {
public:
    ScrollHolder(QWidget* parent) : QWidget(parent) {}
    QWidget* client = nullptr;
    // Indexed by SB_HORZ and SB_VERT; null where the view has no such bar.
    QScrollBar* bars[2] = {nullptr, nullptr};

    void Place()
    {
        // With both bars 16 thick, a holder of 300 by 200 leaves 284 by 184 for the client and an
        // empty corner of 16 by 16.
        const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int w = width() - (bars[SB_VERT] ? sbw : 0);
        const int h = height() - (bars[SB_HORZ] ? sbw : 0);
        if (client) client->setGeometry(0, 0, std::max(w, 0), std::max(h, 0));
        if (bars[SB_HORZ]) bars[SB_HORZ]->setGeometry(0, h, std::max(w, 0), sbw);
        if (bars[SB_VERT]) bars[SB_VERT]->setGeometry(w, 0, sbw, std::max(h, 0));
    }

protected:
    void resizeEvent(QResizeEvent*) override { Place(); }
};

// A document tells its views of changes through their OnUpdate.
const bool g_updateHandlerSet = [] {
    CDocument::SetViewUpdateHandler(
        [](CView* view, CView* sender, LPARAM hint, CObject* hintObject) { view->OnUpdate(sender, hint, hintObject); });
    return true;
}();

}  // namespace

CView::CView() = default;

CView::~CView()
{
    // Covers a view deleted without OnDestroy; after OnDestroy m_pDocument is null and nothing is
    // left to remove.
    if (m_pDocument) m_pDocument->RemoveView(this);
}

QWidget* CView::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    auto* client = new mfcwnd::Bridge<QWidget>(this, nullptr);
    // Qt does not clear the widget before painting, so OnDraw has to cover the whole area that is
    // repainted.
    client->setAttribute(Qt::WA_OpaquePaintEvent);
    client->setFocusPolicy(Qt::StrongFocus);
    client->setMouseTracking(true);
    if (!(style & (WS_HSCROLL | WS_VSCROLL))) {
        client->setParent(parent);
        return client;
    }
    auto* holder = new ScrollHolder(parent);
    client->setParent(holder);
    holder->client = client;
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        if (!(style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) continue;
        auto* sb = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, holder);
        holder->bars[bar] = sb;
        m_bars[bar].widget = sb;
        const UINT message = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
        QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [this, sb, message, bar](int action) {
            if (m_settingScroll) return;
            const UINT code = mfcwnd::ScrollCodeOfAction(action);
            if (code == SB_ENDSCROLL) return;
            // the bar's own move is undone: the view sets the position
            const int track = sb->sliderPosition();
            // Stored in full before the message goes out, because the message carries only the low
            // 16 bits; a handler gets the rest with SIF_TRACKPOS.
            m_bars[bar].info.nTrackPos = track;
            m_settingScroll = true;
            sb->setSliderPosition(m_bars[bar].info.nPos);
            m_settingScroll = false;
            SendMessage(message, MAKELONG(static_cast<WORD>(code), static_cast<WORD>(track & 0xFFFF)), 0);
        });
    }
    holder->Place();
    // The view's widget is the client and not the holder; OnDestroy reaches the holder as its
    // parent.
    return client;
}

CFrameWnd* CView::GetParentFrame() const { return AfxGetParentFrame(this); }

void CView::SetDocument(CDocument* doc)
{
    if (m_pDocument == doc) return;
    // Leaves the old document before joining the new one, so the view is not registered with both.
    if (m_pDocument) m_pDocument->RemoveView(this);
    m_pDocument = doc;
    if (doc) doc->AddView(this);
}

int CView::OnCreate(LPCREATESTRUCT cs)
{
    if (cs && cs->lpCreateParams) {
        // The cast is unchecked: whatever is passed as creation parameter for a view has to be a
        // CCreateContext.
        auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
        if (context->m_pCurrentDoc) SetDocument(context->m_pCurrentDoc);
    }
    return 0;
}

void CView::OnDestroy()
{
    // The frame must not keep a pointer to a view that is about to be deleted.
    if (CFrameWnd* frame = GetParentFrame())
        if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
    SetDocument(nullptr);
    // the holder of the scroll bars goes with the view
    QWidget* w = GetWidget();
    if (auto* holder = w ? dynamic_cast<ScrollHolder*>(w->parentWidget()) : nullptr) {
        holder->client = nullptr;
        // The bars are children of the holder and go with it. With the pointers cleared,
        // SetScrollInfo still stores values but no longer touches a widget.
        m_bars[0].widget = m_bars[1].widget = nullptr;
        holder->deleteLater();
    }
}

// The view deletes itself, so it has to be created with new and must not be used after this call.
void CView::PostNcDestroy() { delete this; }

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnDraw(CDC*) {}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnActivateView(BOOL, CView*, CView*) {}

void CView::OnPaint()
{
    CPaintDC dc(this);
    // Runs before OnDraw, so an override can set up the device context for the drawing.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The view's own handlers come first; the document sees only the commands they leave
    // unhandled.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return FALSE;
}

BOOL CView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT r = 0;
    switch (message) {
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam)); break;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam)); break;
    case WM_ERASEBKGND: r = OnEraseBkgnd(mfcwnd::DCFromHandle(reinterpret_cast<HDC>(wParam))); break;
    case WM_SETCURSOR:
        r = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_MOUSEHWHEEL: {
        const LPARAM p = lParam;
        // The casts restore the sign: a wheel delta of -120 arrives as 0xFF88, and screen
        // coordinates can be negative too.
        r = OnMouseHWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
                          CPoint(static_cast<short>(LOWORD(p)), static_cast<short>(HIWORD(p))));
        break;
    }
    default: return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
    if (result) *result = r;
    return TRUE;
}

// OnScroll takes both axes in one word, horizontal code in the low byte and vertical in the high
// byte, with 0xFF for the axis that does not move.
void CView::OnHScroll(UINT code, UINT pos) { OnScroll(MAKEWORD(code, 0xFF), pos, TRUE); }
void CView::OnVScroll(UINT code, UINT pos) { OnScroll(MAKEWORD(0xFF, code), pos, TRUE); }
BOOL CView::OnEraseBkgnd(CDC*) { return TRUE; }
BOOL CView::OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }
BOOL CView::OnMouseHWheel(UINT, short, CPoint) { return FALSE; }
BOOL CView::OnScroll(UINT, UINT, BOOL) { return FALSE; }
BOOL CView::OnScrollBy(CSize, BOOL) { return FALSE; }

bool CView::HasScrollBar(int bar) const
{
    if (bar != SB_HORZ && bar != SB_VERT) return false;
    const QScrollBar* sb = m_bars[bar].widget;
    return sb && sb->isEnabled();
}

BOOL CView::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL)
{
    if ((bar != SB_HORZ && bar != SB_VERT) || !info) return FALSE;
    SCROLLINFO& s = m_bars[bar].info;
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        s.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s.nPage = info->nPage;
    if (info->fMask & SIF_POS) s.nPos = info->nPos;
    // Computed after the new range and page are stored, since it depends on both.
    const int limit = GetScrollLimit(bar);
    s.nPos = std::clamp(s.nPos, s.nMin, limit);
    if (QScrollBar* sb = m_bars[bar].widget) {
        // Keeps the action handler from treating the updates below as user input.
        m_settingScroll = true;
        sb->setRange(s.nMin, limit);
        sb->setPageStep(static_cast<int>(std::min<UINT>(s.nPage, INT_MAX)));
        sb->setValue(s.nPos);
        m_settingScroll = false;
    }
    return TRUE;
}

BOOL CView::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) const
{
    if ((bar != SB_HORZ && bar != SB_VERT) || !info) return FALSE;
    const SCROLLINFO& s = m_bars[bar].info;
    info->fMask = mask;
    if (mask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (mask & SIF_PAGE) info->nPage = s.nPage;
    if (mask & SIF_POS) info->nPos = s.nPos;
    if (mask & SIF_TRACKPOS) info->nTrackPos = s.nTrackPos;
    return TRUE;
}

int CView::GetScrollPos(int bar) const
{
    return (bar == SB_HORZ || bar == SB_VERT) ? m_bars[bar].info.nPos : 0;
}

int CView::SetScrollPos(int bar, int pos, BOOL redraw)
{
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    const int old = m_bars[bar].info.nPos;
    SCROLLINFO info;
    // Only nPos is filled in; the mask keeps SetScrollInfo from reading the other fields.
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(bar, &info, redraw);
    return old;
}

int CView::GetScrollLimit(int bar) const
{
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    const SCROLLINFO& s = m_bars[bar].info;
    // Range 0 to 99 with page 10 gives 90. Page 0 gives 100, which is cut to nMax, and a page of
    // 200 gives -100, which is raised to nMin. The wide type keeps a large unsigned page from
    // overflowing.
    const long long limit = static_cast<long long>(s.nMax) - static_cast<long long>(s.nPage) + 1;
    return static_cast<int>(std::clamp<long long>(limit, s.nMin, s.nMax));
}

// Moves no pixels; the whole view is repainted, so OnDraw has to draw at the new scroll position.
void CView::ScrollWindow(int, int, LPCRECT, LPCRECT) { Invalidate(FALSE); }
