/*
 * Puts the toolkit's control bars on Qt widgets: toolbars, a status bar and docking panes, with
 * the colour looks, a dialog that shows and hides toolbars, and the named context menus beside
 * them. A bar's window creation makes the Qt widget, so methods that need it test for it first and
 * do little or nothing before then. A click on a toolbar button goes to the bar's owner as
 * WM_COMMAND, and WM_IDLEUPDATECMDUI brings the button's state back from the frame's handlers.
 * Toolbars enter a shared list when constructed, which the looks and the customise dialog walk.
 */
#include <bcg/BCGPBars.h>

#include <mfcwnd/CmdUI.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

IMPLEMENT_DYNAMIC(CBCGPBaseControlBar, CWnd)
IMPLEMENT_DYNCREATE(CBCGPToolBar, CBCGPBaseControlBar)
IMPLEMENT_DYNCREATE(CBCGPStatusBar, CBCGPBaseControlBar)
IMPLEMENT_DYNCREATE(CBCGPDockingControlBar, CBCGPBaseControlBar)
IMPLEMENT_DYNAMIC(CBCGPToolbarCustomize, CWnd)

namespace {

// The list lives inside the function so that it exists as soon as the first toolbar is
// constructed, even a static one in another source file. Being finished before that toolbar's
// constructor ends, it is also destroyed after it, so the destructor can still take the toolbar
// out.
std::vector<CBCGPToolBar*>& AllToolbars()
{
    static std::vector<CBCGPToolBar*> bars;
    return bars;
}

// One set of pictures serves the whole process. SetUserImages replaces it as a whole.
std::vector<QImage>& UserImages()
{
    static std::vector<QImage> images;
    return images;
}

// The row of kLooks in use. Changing it alone alters nothing on the screen; RedrawAll has to
// follow.
int g_visualStyle = 0;

// A button's picture whose disabled form is its own picture in grey at a
// third of its strength. The style's disabled form keeps light pictures
// light, so that on the dark bars of the black look a disabled button
// looked as enabled as the others.
class FadedWhenDisabled : public QIconEngine {
public:
    explicit FadedWhenDisabled(QIcon icon) : m_icon(std::move(icon)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (mode != QIcon::Disabled) return m_icon.pixmap(size, mode, state);
        // The normal picture is the source, so a disabled form that the icon itself may hold is
        // not used.
        const QPixmap normal = m_icon.pixmap(size, QIcon::Normal, state);
        // This format has 32 bits a pixel, which the QRgb cast below relies on, and colours that
        // are not premultiplied, so the alpha can be cut without scaling the colours too.
        QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                // An opaque pure red pixel (255, 0, 0) becomes grey 87 with alpha 255 / 3 = 85. A
                // transparent pixel stays transparent, as 0 / 3 is 0.
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 3);
            }
        }
        QPixmap faded = QPixmap::fromImage(image);
        // The copy keeps the ratio of its source, so on a high-density screen it is drawn at the
        // same logical size as the enabled picture.
        faded.setDevicePixelRatio(normal.devicePixelRatio());
        return faded;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The faded picture is made from the normal one, so a disabled button must report the
        // normal sizes. Otherwise its picture could change size when the command is disabled.
        return m_icon.actualSize(size, mode == QIcon::Disabled ? QIcon::Normal : mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return m_icon.availableSizes(mode == QIcon::Disabled ? QIcon::Normal : mode, state);
    }
    // QIcon asks for a copy of the engine when a shared icon has to be detached. The new engine
    // belongs to the caller.
    QIconEngine* clone() const override { return new FadedWhenDisabled(m_icon); }

private:
    QIcon m_icon;
};

// Forwards double-clicks on a toolbar's buttons to the toolbar as
// WM_LBUTTONDBLCLK (in the toolbar's coordinates).
class ButtonFilter : public QObject {
public:
    // The parent is the watched button, so the filter goes away with it. The toolbar is a plain
    // pointer and has to outlive the button's events.
    ButtonFilter(CBCGPToolBar* bar, QObject* parent) : QObject(parent), m_bar(bar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        auto* button = qobject_cast<QWidget*>(watched);
        auto* e = static_cast<QMouseEvent*>(event);
        if (!button || e->button() != Qt::LeftButton || !m_bar->GetWidget()) return false;
        // The event's position is relative to the button. In a button at (48, 2), a click at (5,
        // 6) becomes (53, 8) in the toolbar, the coordinates HitTest expects.
        const QPoint p = button->mapTo(m_bar->GetWidget(), e->pos());
        // The message carries x in the low word and y in the high word, so each is cut to 16 bits
        // first. Without the cast to WORD a negative x could spill its sign into y.
        m_bar->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                           static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x()), static_cast<WORD>(p.y()))));
        // The event stops here, so the button does not also take the double-click as another
        // press. Returning false, as above, lets an event go on as usual.
        return true;
    }

private:
    CBCGPToolBar* m_bar;
};

class BarCmdUI : public CCmdUI {};

}  // namespace

// The bits are tested in a fixed order, so with several set the first match wins: left, then
// right, then bottom. No alignment at all gives the top.
Qt::ToolBarArea BcgToolBarArea(DWORD align)
{
    if (align & CBRS_ALIGN_LEFT) return Qt::LeftToolBarArea;
    if (align & CBRS_ALIGN_RIGHT) return Qt::RightToolBarArea;
    if (align & CBRS_ALIGN_BOTTOM) return Qt::BottomToolBarArea;
    return Qt::TopToolBarArea;
}

// Panes fall back to the left side where toolbars fall back to the top. With several bits set,
// right wins over top and top over bottom.
Qt::DockWidgetArea BcgDockArea(DWORD align)
{
    if (align & CBRS_ALIGN_RIGHT) return Qt::RightDockWidgetArea;
    if (align & CBRS_ALIGN_TOP) return Qt::TopDockWidgetArea;
    if (align & CBRS_ALIGN_BOTTOM) return Qt::BottomDockWidgetArea;
    return Qt::LeftDockWidgetArea;
}

// --- base bar

CWnd* CBCGPBaseControlBar::GetOwner() const { return m_pOwner ? m_pOwner : GetParent(); }

// A bar without command items has nothing to update; CBCGPToolBar overrides this.
void CBCGPBaseControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

BOOL CBCGPBaseControlBar::IsVisible() const
{
    // A docked pane's widget sits inside a QDockWidget, and it is the dock that gets shown and
    // hidden, so the dock is asked. isHidden tells whether the bar itself was hidden, so a bar in
    // a frame that is not on the screen yet can still count as visible.
    QWidget* w = GetWidget();
    if (!w) return FALSE;
    if (auto* dock = qobject_cast<QDockWidget*>(w->parentWidget())) return !dock->isHidden();
    return !w->isHidden();
}

// Works on the same widget that IsVisible asks, the dock for a pane and the bar itself otherwise.
// The unnamed delay argument has no effect: the change is made at once.
void CBCGPBaseControlBar::ShowControlBar(BOOL show, BOOL, BOOL activate)
{
    QWidget* w = GetWidget();
    if (!w) return;
    if (auto* dock = qobject_cast<QDockWidget*>(w->parentWidget())) {
        dock->setVisible(show != FALSE);
        // an active pane is the tab in front of the panes it shares a place with
        if (show && activate) dock->raise();
    } else {
        w->setVisible(show != FALSE);
    }
}

// --- toolbar

CBCGPToolBar::CBCGPToolBar() { AllToolbars().push_back(this); }

// Without this, RedrawAll and the customise dialog would follow a pointer to a destroyed toolbar.
CBCGPToolBar::~CBCGPToolBar()
{
    auto& all = AllToolbars();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<CBCGPToolBar*>& CBCGPToolBar::GetAllToolbars() { return AllToolbars(); }

BOOL CBCGPToolBar::SetUserImages(const std::vector<QImage>* images)
{
    // A null or empty set is refused and the pictures loaded before stay in use. The images are
    // copied into the shared set, so the caller may drop its own vector.
    if (!images || images->empty()) return FALSE;
    UserImages() = *images;
    return TRUE;
}

bool CBCGPToolBar::HasUserImages() { return !UserImages().empty(); }

QWidget* CBCGPToolBar::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* bar = new mfcwnd::Bridge<QToolBar>(this, parent);
    // A provisional name, unique through the object's address. It differs from run to run, so a
    // saved layout could not find the toolbar by it; CreateEx replaces it with one made from the
    // id.
    bar->setObjectName(QStringLiteral("toolbar_%1").arg(reinterpret_cast<quintptr>(this)));
    return bar;
}

BOOL CBCGPToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, RECT, UINT id)
{
    // The low 16 bits of the style describe the bar and the high 16 bits the window. A style of
    // 0x50002000 gives the bar style 0x2000 and the window style 0x50000000. The alignment is kept
    // for the moment the bar is docked.
    m_dwCBStyle = style & 0xFFFF;
    m_dwAlignment = style & CBRS_ALIGN_ANY;
    if (!Create(nullptr, nullptr, (style & 0xFFFF0000u) | WS_CHILD, RECT{0, 0, 0, 0}, parent, id)) return FALSE;
    if (auto* bar = qobject_cast<QToolBar*>(GetWidget())) {
        // QMainWindow saves and restores toolbars by object name, so toolbars of one frame need
        // different ids, and an id has to stay the same between runs.
        bar->setObjectName(QStringLiteral("toolbar_%1").arg(id));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    return TRUE;
}

// Appends one button, or a separator for id 0. Each step after the action's creation depends on
// it: the command id for the idle update, the picture, the click handler and the double-click
// filter.
void CBCGPToolBar::AddButton(UINT id)
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar) return;
    if (id == 0) {
        // Separators take a place in m_actions too, so that an index counts them as it does in the
        // toolbar resource.
        m_actions.push_back(bar->addSeparator());
        return;
    }
    CString prompt;
    QString text = QString::number(id);
    if (prompt.LoadString(id)) {
        // A command's string holds the prompt, a line break and the tooltip: "Open a file\nOpen"
        // gives "Open". Without a line break the whole string is used, and without a string the
        // number of the id.
        const int nl = prompt.Find(u'\n');
        text = QString::fromUtf16((nl < 0 ? prompt : prompt.Mid(nl + 1)).GetString());
    }
    QAction* action = bar->addAction(text);
    mfcwnd::SetActionCommand(action, id);
    QIcon icon = AfxGetCommandIcon(id);
    if (icon.isNull()) {
        // a plain button image: the text's first letter
        QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        icon = QIcon(QPixmap::fromImage(img));
    }
    action->setIcon(QIcon(new FadedWhenDisabled(icon)));
    action->setToolTip(text);
    m_actions.push_back(action);
    // The guard becomes null when the toolbar's widget is destroyed. The lambda tests it before it
    // touches this, because the action may still fire while things are torn down.
    QPointer<QWidget> self(GetWidget());
    QObject::connect(action, &QAction::triggered, action, [this, self, id] {
        if (!self) return;
        // The owner is looked up at the click and not stored, so a change of owner or parent after
        // the button was added still counts.
        if (CWnd* owner = GetOwner()) owner->SendMessage(WM_COMMAND, id, 0);
    });
    // This has to follow addAction, since the toolbar has a button for an action only once the
    // action is on it.
    WatchButton(action);
}

void CBCGPToolBar::WatchButton(QAction* action)
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar) return;
    if (QWidget* button = bar->widgetForAction(action)) button->installEventFilter(new ButtonFilter(this, button));
}

BOOL CBCGPToolBar::LoadToolBar(UINT resourceId)
{
    std::vector<UINT> buttons;
    // A missing resource leaves the toolbar as it was. A found one is appended to the buttons
    // already there, so loading twice gives both sets.
    if (!AfxFindToolBar(AfxGetResourceHandle(), resourceId, buttons)) return FALSE;
    for (UINT id : buttons) AddButton(id);
    return TRUE;
}

int CBCGPToolBar::GetCount() const { return static_cast<int>(m_actions.size()); }

UINT CBCGPToolBar::GetItemID(int index) const
{
    // The result 0 stands for an index out of range as well as for an item without a command, such
    // as a separator.
    if (index < 0 || index >= GetCount()) return 0;
    return mfcwnd::ActionCommand(m_actions[static_cast<std::size_t>(index)]);
}

QAction* CBCGPToolBar::GetAction(int index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_actions[static_cast<std::size_t>(index)];
}

int CBCGPToolBar::CommandToIndex(UINT id) const
{
    // If two buttons share a command the first is returned. Id 0 finds nothing, so a separator
    // cannot be taken for a button.
    for (int i = 0; i < GetCount(); ++i)
        if (id != 0 && GetItemID(i) == id) return i;
    return -1;
}

// Takes a point in the toolbar's own coordinates and gives an index into m_actions. Empty space
// and separators give -1, and so does the customise button, which is on the bar but not in
// m_actions.
int CBCGPToolBar::HitTest(CPoint point)
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar) return -1;
    QAction* action = bar->actionAt(QPoint(point.x, point.y));
    if (!action || action->isSeparator()) return -1;
    auto it = std::find(m_actions.begin(), m_actions.end(), action);
    return it == m_actions.end() ? -1 : static_cast<int>(it - m_actions.begin());
}

void CBCGPToolBar::EnableCustomizeButton(BOOL enable, UINT customizeCmd, const CString& text)
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar) return;
    // The button of an earlier call is taken off first, so repeated calls leave one customise
    // button at the end of the bar and a call with FALSE leaves none.
    if (m_pCustomize) {
        bar->removeAction(m_pCustomize);
        m_pCustomize = nullptr;
    }
    m_nCustomizeCmd = enable ? customizeCmd : 0;
    if (!enable) return;
    // The action is not added to m_actions, so GetCount, the indexes and the idle update pass over
    // it and it stays enabled whatever the frame's handlers say.
    m_pCustomize = bar->addAction(QString::fromUtf16(text.GetString()));
    mfcwnd::SetActionCommand(m_pCustomize, customizeCmd);
    QPointer<QWidget> self(GetWidget());
    QObject::connect(m_pCustomize, &QAction::triggered, m_pCustomize, [this, self, customizeCmd] {
        if (!self) return;
        if (CWnd* owner = GetOwner()) owner->SendMessage(WM_COMMAND, customizeCmd, 0);
    });
}

// For each button with a command, DoUpdate lets the target's handlers fill in the state and
// ApplyCmdUI carries it to the Qt action. A handler must not add buttons to this toolbar, since
// the loop is walking m_actions.
void CBCGPToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHndler)
{
    if (!target) return;
    for (QAction* action : m_actions) {
        const UINT id = mfcwnd::ActionCommand(action);
        if (!id) continue;
        BarCmdUI ui;
        ui.m_nID = id;
        ui.m_pOther = this;
        ui.DoUpdate(target, disableIfNoHndler);
        mfcwnd::ApplyCmdUI(action, ui);
    }
}

BOOL CBCGPToolBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_IDLEUPDATECMDUI) {
        CFrameWnd* frame = AfxGetParentFrame(this);
        // The update goes to the outermost frame, so a toolbar inside a child frame is also
        // updated through the main frame's command handlers.
        if (frame) frame = frame->GetTopLevelFrame();
        // wParam says whether a command that has no handler is to be disabled. Without a frame the
        // call does nothing, but the message still counts as handled.
        OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
        if (result) *result = 0;
        return TRUE;
    }
    return CBCGPBaseControlBar::OnWndMsg(message, wParam, lParam, result);
}

// --- status bar

CBCGPStatusBar::CBCGPStatusBar() = default;
CBCGPStatusBar::~CBCGPStatusBar() = default;

QWidget* CBCGPStatusBar::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* bar = new mfcwnd::Bridge<QStatusBar>(this, parent);
    bar->setSizeGripEnabled(true);
    // the bar shows the visual manager's colour, not the frame's behind it
    bar->setAutoFillBackground(true);
    return bar;
}

BOOL CBCGPStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    // The style is split as in CBCGPToolBar::CreateEx, but the alignment is fixed: a status bar
    // sits at the bottom whatever the style asks.
    m_dwCBStyle = style & 0xFFFF;
    m_dwAlignment = CBRS_ALIGN_BOTTOM;
    if (!CWnd::Create(nullptr, nullptr, (style & 0xFFFF0000u) | WS_CHILD, RECT{0, 0, 0, 0}, parent, id)) return FALSE;
    // With a frame as parent the main window takes over the bar's widget, and the frame learns of
    // it as its message bar and idle-update target. With another parent the bar stays a plain
    // child widget.
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) {
        if (QMainWindow* window = frame->GetMainWindow()) window->setStatusBar(static_cast<QStatusBar*>(GetWidget()));
        frame->SetMessageBar(this);
        frame->AddIdleUpdateWindow(this);
    }
    return TRUE;
}

BOOL CBCGPStatusBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id) { return Create(parent, style, id); }

BOOL CBCGPStatusBar::SetIndicators(const UINT* ids, int count)
{
    auto* bar = qobject_cast<QStatusBar*>(GetWidget());
    // Nothing is changed until the arguments have passed. A count of 0 is valid, even with a null
    // array, and empties the bar.
    if (!bar || count < 0 || (count > 0 && !ids)) return FALSE;
    // The labels have to be deleted before the list is cleared, as the list holds the pointers to
    // them. Deleting a child widget also takes it off the bar.
    for (Pane& p : m_panes) delete p.label;
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        pane.label = new QLabel(bar);
        pane.label->setFrameShape(QFrame::StyledPanel);
        pane.label->setFrameShadow(QFrame::Sunken);
        CString text;
        // An id of 0, or one without a string, leaves the pane empty until SetPaneText fills it.
        if (pane.id && text.LoadString(pane.id)) pane.label->setText(QString::fromUtf16(text.GetString()));
        m_panes.push_back(pane);
    }
    // Only now do the labels go onto the bar, once the whole list is there.
    Relayout();
    return TRUE;
}

// Rebuilds the bar from m_panes after any change of a pane's style or width. QStatusBar has no
// call to alter the stretch of a widget it already holds, so the labels are taken off and added
// again in list order.
void CBCGPStatusBar::Relayout()
{
    auto* bar = qobject_cast<QStatusBar*>(GetWidget());
    if (!bar) return;
    // removeWidget hides a label but does not delete it, so its text survives the rebuild.
    for (Pane& p : m_panes) bar->removeWidget(p.label);
    for (Pane& p : m_panes) {
        const bool stretch = (p.style & SBPS_STRETCH) != 0;
        p.label->setFrameShape((p.style & SBPS_NOBORDERS) ? QFrame::NoFrame : QFrame::StyledPanel);
        if (stretch) {
            // A stretch pane takes the room the bar has; neither its width
            // (a menu's pane 0 asks for 16384) nor its text may widen the
            // window.
            p.label->setMinimumWidth(0);
            // Lifts the fixed width that the pane may have had before it was made to stretch.
            p.label->setMaximumWidth(QWIDGETSIZE_MAX);
            p.label->setSizePolicy(QSizePolicy::Ignored, p.label->sizePolicy().verticalPolicy());
        } else {
            // Undoes the Ignored policy for a pane that used to stretch.
            p.label->setSizePolicy(QSizePolicy::Preferred, p.label->sizePolicy().verticalPolicy());
            // A width of -5 becomes 0 and one of 20000 becomes 16384. setFixedWidth sets both the
            // minimum and the maximum.
            p.label->setFixedWidth(std::clamp(p.width, 0, 16384));
        }
        // A factor of 1 gives the pane the spare room, shared equally if several panes stretch; a
        // factor of 0 keeps it at its own width.
        bar->addWidget(p.label, stretch ? 1 : 0);
        p.label->show();
    }
    // While the bar shows a message (the status tip of the menu item under
    // the mouse), the panes stay out of its way as the bar hid them. The bar
    // shows a widget added to it only later (it queues the show), so the
    // message hides them again now and once more after those shows.
    const auto hideUnderMessage = [bar] {
        const QString message = bar->currentMessage();
        if (message.isEmpty()) return;
        // Showing the text that is already up does nothing in QStatusBar, so it is cleared first
        // to make the bar hide its panes anew.
        bar->clearMessage();
        bar->showMessage(message);
    };
    hideUnderMessage();
    // The bar is the context of the queued call, so the call is dropped if the bar is destroyed
    // before it runs, and the captured pointer is not used.
    QMetaObject::invokeMethod(bar, hideUnderMessage, Qt::QueuedConnection);
}

int CBCGPStatusBar::CommandToIndex(UINT id) const
{
    // Returns the first pane with this id. Unlike the toolbar's search, id 0 is looked up like any
    // other.
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id) return static_cast<int>(i);
    return -1;
}

void CBCGPStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    // An index out of range is ignored without a sign to the caller. The pane's text is not
    // reloaded for the new id.
    if (index < 0 || index >= GetCount()) return;
    Pane& p = m_panes[static_cast<std::size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = width;
    Relayout();
}

void CBCGPStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    // For a bad index the three outputs are left untouched, so a caller should set them
    // beforehand.
    if (index < 0 || index >= GetCount()) return;
    const Pane& p = m_panes[static_cast<std::size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

void CBCGPStatusBar::SetPaneWidth(int index, int width)
{
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<std::size_t>(index)].width = width;
    Relayout();
}

int CBCGPStatusBar::GetPaneWidth(int index) const
{
    return (index < 0 || index >= GetCount()) ? 0 : m_panes[static_cast<std::size_t>(index)].width;
}

void CBCGPStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount()) return;
    // The style decides the border and whether the pane stretches, so the bar is laid out again.
    m_panes[static_cast<std::size_t>(index)].style = style;
    Relayout();
}

UINT CBCGPStatusBar::GetPaneStyle(int index) const
{
    // A result of 0 may mean a bad index or a pane with no style bits.
    return (index < 0 || index >= GetCount()) ? 0 : m_panes[static_cast<std::size_t>(index)].style;
}

UINT CBCGPStatusBar::GetItemID(int index) const
{
    return (index < 0 || index >= GetCount()) ? 0 : m_panes[static_cast<std::size_t>(index)].id;
}

BOOL CBCGPStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    QLabel* label = m_panes[static_cast<std::size_t>(index)].label;
    // A null text empties the pane.
    label->setText(QString::fromUtf16(text ? text : u""));
    // Repainting at once shows the text even if the caller goes on working without returning to
    // the event loop.
    if (update) label->repaint();
    return TRUE;
}

BOOL CBCGPStatusBar::GetItemRect(int index, LPRECT rect) const
{
    if (!rect || index < 0 || index >= GetCount()) return FALSE;
    const QLabel* label = m_panes[static_cast<std::size_t>(index)].label;
    if (!label) return FALSE;
    // The rectangle is in the bar's coordinates. Its right and bottom are summed up because
    // QRect::right() is one less than a RECT needs: a label at x 2 with width 100 gives 102, not
    // 101.
    const QRect g = label->geometry();
    *rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return TRUE;
}

CString CBCGPStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetCount()) return CString();
    // The text is kept in a local because utf16() points into it, and the pointer has to last
    // until the CString is built.
    const QString text = m_panes[static_cast<std::size_t>(index)].label->text();
    return CString(reinterpret_cast<const char16_t*>(text.utf16()));
}

int CBCGPStatusBar::MeasureText(const CString& text) const
{
    QWidget* w = GetWidget();
    // Before the bar is created, the application's default font stands in, so the width may differ
    // from what the bar's own font gives later.
    const QFontMetrics fm = w ? w->fontMetrics() : QFontMetrics(QFont());
    return fm.horizontalAdvance(QString::fromUtf16(text.GetString()));
}

LRESULT CBCGPStatusBar::OnSetText(WPARAM, LPARAM lParam)
{
    // The text of the whole bar means the text of pane 0. The result is TRUE even if there is no
    // pane to take it.
    SetPaneText(0, reinterpret_cast<LPCTSTR>(lParam), TRUE);
    return TRUE;
}

BOOL CBCGPStatusBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Caught here so that the text goes into a pane and not to the base class as a window text.
    if (message == WM_SETTEXT) {
        const LRESULT r = OnSetText(wParam, lParam);
        if (result) *result = r;
        return TRUE;
    }
    if (message == WM_IDLEUPDATECMDUI) {
        CFrameWnd* frame = AfxGetParentFrame(this);
        OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
        if (result) *result = 0;
        return TRUE;
    }
    return CBCGPBaseControlBar::OnWndMsg(message, wParam, lParam, result);
}

// --- docking pane

CBCGPDockingControlBar::CBCGPDockingControlBar() = default;
CBCGPDockingControlBar::~CBCGPDockingControlBar() = default;

// Builds the QDockWidget first, then the pane's own window, and puts the second into the first. It
// needs a frame with a main window; without one it returns FALSE before anything is changed.
BOOL CBCGPDockingControlBar::Create(LPCTSTR title, CWnd* parent, const RECT& rect, BOOL, UINT id, DWORD style, DWORD,
                                    DWORD controlBarStyle)
{
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* window = frame ? frame->GetMainWindow() : nullptr;
    if (!window) return FALSE;
    m_dwBarStyle = controlBarStyle;
    m_dwCBStyle = style & 0xFFFF;
    m_dwAlignment = style & CBRS_ALIGN_ANY;
    m_pDock = new QDockWidget(QString::fromUtf16(title ? title : u""), window);
    // The saved layout finds a pane by this name, so ids have to differ within a frame and stay
    // the same between runs.
    m_pDock->setObjectName(QStringLiteral("pane_%1").arg(id));
    // the caption shows the visual manager's colour, not the frame's behind it
    m_pDock->setAutoFillBackground(true);
    // Without either flag the pane is fixed in place. The float flag also lets the user drag it to
    // another side.
    QDockWidget::DockWidgetFeatures features = QDockWidget::NoDockWidgetFeatures;
    if (controlBarStyle & AFX_CBRS_FLOAT) features |= QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetMovable;
    if (controlBarStyle & AFX_CBRS_CLOSE) features |= QDockWidget::DockWidgetClosable;
    m_pDock->setFeatures(features);
    if (!CWnd::Create(nullptr, title, (style & 0xFFFF0000u) | WS_CHILD, rect, parent, id)) {
        // The dock was made before the window, so on failure it has to be removed here, or an
        // empty dock would remain with the main window.
        delete m_pDock;
        m_pDock = nullptr;
        return FALSE;
    }
    QWidget* client = GetWidget();
    // The pane may shrink to a quarter of the size asked for: 200 by 400 gives a minimum of 50 by
    // 100. A rectangle with negative extent counts as 0.
    client->setMinimumSize(std::max(0, static_cast<int>(rect.right - rect.left)) / 4,
                           std::max(0, static_cast<int>(rect.bottom - rect.top)) / 4);
    // This makes the dock the parent of the pane's widget, which is how IsVisible and
    // ShowControlBar recognise a docked pane.
    m_pDock->setWidget(client);
    window->addDockWidget(BcgDockArea(m_dwAlignment ? m_dwAlignment : CBRS_ALIGN_LEFT), m_pDock);
    frame->AddIdleUpdateWindow(this);
    return TRUE;
}

void CBCGPDockingControlBar::SetIcon(HICON icon, BOOL)
{
    // A handle without an image leaves the present icon alone.
    QImage* image = mfcwnd::BitmapImage(icon);
    if (m_pDock && image) m_pDock->setWindowIcon(QIcon(QPixmap::fromImage(*image)));
}

CString CBCGPDockingControlBar::GetTitle() const
{
    if (!m_pDock) return CString();
    const QString t = m_pDock->windowTitle();
    return CString(reinterpret_cast<const char16_t*>(t.utf16()));
}

BOOL CBCGPDockingControlBar::DockToWindow(CBCGPDockingControlBar* bar, DWORD align)
{
    if (!bar || !bar->m_pDock || !m_pDock) return FALSE;
    // The main window is found as the dock's parent, so both panes are expected to belong to the
    // same one.
    auto* window = qobject_cast<QMainWindow*>(m_pDock->parentWidget());
    if (!window) return FALSE;
    const Qt::Orientation o = (align & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) ? Qt::Vertical : Qt::Horizontal;
    window->splitDockWidget(bar->m_pDock, m_pDock, o);
    return TRUE;
}

CBCGPDockingControlBar* CBCGPDockingControlBar::AttachToTabWnd(CBCGPDockingControlBar* bar, BCGP_DOCK_METHOD,
                                                               BOOL setActive)
{
    // Both panes need their docks, so each must have been created. On success this pane is
    // returned, and either it or the other comes to the front as setActive says; the raise has to
    // follow the tabbing to pick the front tab.
    if (!bar || !bar->m_pDock || !m_pDock) return nullptr;
    auto* window = qobject_cast<QMainWindow*>(m_pDock->parentWidget());
    if (!window) return nullptr;
    window->tabifyDockWidget(bar->m_pDock, m_pDock);
    (setActive ? m_pDock : bar->m_pDock)->raise();
    return this;
}

// --- visual manager

void CBCGPVisualManager::SetDefaultManagerStyle(int style) { g_visualStyle = style; }
int CBCGPVisualManager::GetStyle() { return g_visualStyle; }
namespace {

// The colours of a look: bars (menu bar, toolbars, status bar), panes with
// their captions, and drop-down menus with the item under the mouse.
struct LookColours {
    // kLooks fills these by position, so a change of their order must be made in each row as well.
    QRgb bar, barText, pane, paneText, menu, menuText, hot, hotText;
};

// The row number is the style number: 0, 1 and 2. The colours are written as alpha, red, green and
// blue.
constexpr LookColours kLooks[] = {
    // blue
    {0xFFCFDDEE, 0xFF1E395B, 0xFFDCE6F4, 0xFF1E395B, 0xFFD2DFEC, 0xFF1E395B, 0xFFFCE9A8, 0xFF1E395B},
    // silver
    {0xFFDFE3E8, 0xFF3B3B3B, 0xFFE9ECEF, 0xFF3B3B3B, 0xFFE2E3E5, 0xFF3B3B3B, 0xFFFCE9A8, 0xFF3B3B3B},
    // black: dark bars, the panes' contents and the menus kept light enough
    // for their dark texts and pictures
    {0xFF5B5E63, 0xFFFFFFFF, 0xFFB4B7BD, 0xFF101010, 0xFFCACDD2, 0xFF101010, 0xFFF5C86A, 0xFF101010},
};

// Starts from the application's palette, so roles not named here keep their usual colours. The hot
// colours are used only when menu is true.
QPalette LookPalette(QRgb back, QRgb text, QRgb hot, QRgb hotText, bool menu)
{
    QPalette pal = QApplication::palette();
    // Both groups get the same colours, so a bar does not change its look when its window loses
    // the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, QColor(back));
        pal.setColor(group, QPalette::Button, QColor(back));
        pal.setColor(group, QPalette::WindowText, QColor(text));
        pal.setColor(group, QPalette::ButtonText, QColor(text));
        if (menu) {
            pal.setColor(group, QPalette::Text, QColor(text));
            // menus draw their face from the base colour, a little lighter
            pal.setColor(group, QPalette::Base, QColor(back));
            pal.setColor(group, QPalette::Highlight, QColor(hot));
            pal.setColor(group, QPalette::HighlightedText, QColor(hotText));
        }
    }
    // a disabled item stays readable against the face
    const QColor faded((qRed(text) + qRed(back)) / 2, (qGreen(text) + qGreen(back)) / 2,
                       (qBlue(text) + qBlue(back)) / 2);
    // Disabled text lies midway between text and face. For the blue bars, 1E395B on CFDDEE gives
    // red (30 + 207) / 2 = 118, green 139 and blue 164.
    pal.setColor(QPalette::Disabled, QPalette::Window, QColor(back));
    pal.setColor(QPalette::Disabled, QPalette::Button, QColor(back));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    if (menu) {
        pal.setColor(QPalette::Disabled, QPalette::Text, faded);
        pal.setColor(QPalette::Disabled, QPalette::Base, QColor(back));
    }
    return pal;
}

}  // namespace

void CBCGPVisualManager::RedrawAll()
{
    // A style outside 0 to 2 falls back to row 0. The 3 has to follow the number of rows in
    // kLooks.
    const LookColours& look = kLooks[g_visualStyle >= 0 && g_visualStyle < 3 ? g_visualStyle : 0];
    // by class, so that bars, menus and panes made later take the look too
    const QPalette bars = LookPalette(look.bar, look.barText, look.hot, look.hotText, false);
    // Qt matches these names against base classes too, so the bridged widgets made here, which
    // derive from them, are covered.
    for (const char* type : {"QMenuBar", "QToolBar", "QStatusBar"}) QApplication::setPalette(bars, type);
    QApplication::setPalette(LookPalette(look.pane, look.paneText, look.hot, look.hotText, false), "QDockWidget");
    QApplication::setPalette(LookPalette(look.menu, look.menuText, look.hot, look.hotText, true), "QMenu");
    for (CBCGPToolBar* bar : AllToolbars())
        if (QWidget* w = bar->GetWidget()) w->update();
}

// --- customisation sheet

CBCGPToolbarCustomize::CBCGPToolbarCustomize(CFrameWnd* frame, BOOL, UINT flags, std::vector<CRuntimeClass*>*)
    : m_pFrame(frame), m_nFlags(flags)
{
}

CBCGPToolbarCustomize::~CBCGPToolbarCustomize() = default;

// Lists the frame's toolbars as check boxes. A box acts on its toolbar at once, so there is
// nothing to confirm or cancel. The list is taken when the dialog is made; toolbars added later do
// not appear in it.
QWidget* CBCGPToolbarCustomize::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* dialog = new mfcwnd::Bridge<QDialog>(this, parent);
    dialog->setWindowTitle(QStringLiteral("Customize"));
    auto* layout = new QVBoxLayout(dialog);
    for (CBCGPToolBar* bar : AllToolbars()) {
        QWidget* w = bar->GetWidget();
        // Passes over toolbars not yet created, those that do not want to be listed and those of
        // other frames.
        if (!w || !bar->AllowShowOnList() || AfxGetParentFrame(bar) != m_pFrame) continue;
        auto* check = new QCheckBox(w->windowTitle(), dialog);
        // Set before the signal is connected, so filling in the present state does not itself show
        // or hide a toolbar.
        check->setChecked(!w->isHidden());
        // The dialog may stay open while a toolbar is destroyed; the box then does nothing.
        QPointer<QWidget> target(w);
        QObject::connect(check, &QCheckBox::toggled, check, [target](bool on) {
            if (target) target->setVisible(on);
        });
        layout->addWidget(check);
    }
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close);
    // Closing destroys the Qt dialog as well, instead of only hiding it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

BOOL CBCGPToolbarCustomize::Create()
{
    return CreateEx(0, nullptr, u"Customize", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 300,
                    m_pFrame ? m_pFrame->GetSafeHwnd() : nullptr, nullptr);
}

// The object deletes itself once its window is gone, so it must be made with new and not be used
// after the dialog is closed.
void CBCGPToolbarCustomize::PostNcDestroy() { delete this; }

// --- context menus and workspace

BOOL CBCGPContextMenuManager::AddMenu(LPCTSTR name, UINT resourceId)
{
    if (!name) return FALSE;
    // Adding a name again replaces its resource id.
    m_menus[CString(name)] = resourceId;
    return TRUE;
}

UINT CBCGPContextMenuManager::GetMenuByName(LPCTSTR name) const
{
    if (!name) return 0;
    auto it = m_menus.find(CString(name));
    // Returns 0 for an unknown name, as for a null one.
    return it == m_menus.end() ? 0 : it->second;
}

namespace {
CBCGPWorkspace* g_workspace = nullptr;
}

// The workspace constructed last is the current one.
CBCGPWorkspace::CBCGPWorkspace() { g_workspace = this; }

CBCGPWorkspace::~CBCGPWorkspace()
{
    // Tested so that the end of an older workspace does not clear the pointer to a newer one.
    if (g_workspace == this) g_workspace = nullptr;
}

CBCGPWorkspace* CBCGPWorkspace::GetWorkspace() { return g_workspace; }

BOOL CBCGPWorkspace::InitContextMenuManager()
{
    // A second call keeps the manager and the menus already added to it.
    if (!m_pContextMenuManager) m_pContextMenuManager = std::make_unique<CBCGPContextMenuManager>();
    return TRUE;
}

// Drops the added menus with their manager; InitContextMenuManager then starts again with an empty
// one.
void CBCGPWorkspace::CleanState() { m_pContextMenuManager.reset(); }
