/*
 * Implements an up-down control as a Qt widget with two arrow buttons, and wraps it in
 * CSpinButtonCtrl, whose methods look that widget up and work on its state. An arrow press, a
 * timer repeat and an arrow key in the buddy all lead to Step, which announces the change with
 * UDN_DELTAPOS and, unless it is refused, stores the new position through SetPos. With
 * UDS_SETBUDDYINT the buddy's text is the position for as long as it reads as a number.
 */
#include <mfcwnd/Controls.h>
#include <mfcwnd/UpDown.h>

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {

// How long an arrow is held before it repeats, and how often it then steps.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

class UpDownWidget : public QWidget {
public:
    UpDownWidget(QWidget* parent, DWORD style) : QWidget(parent), m_style(style)
    {
        const bool horizontal = style & UDS_HORZ;
        QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                        : static_cast<QBoxLayout*>(new QVBoxLayout(this));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_up = MakeArrow(horizontal ? Qt::RightArrow : Qt::UpArrow, "up", +1);
        m_down = MakeArrow(horizontal ? Qt::LeftArrow : Qt::DownArrow, "down", -1);
        if (horizontal) {
            layout->addWidget(m_down);
            layout->addWidget(m_up);
        } else {
            layout->addWidget(m_up);
            layout->addWidget(m_down);
        }
        m_repeat.setSingleShot(false);
        connect(&m_repeat, &QTimer::timeout, this, [this] {
            // The first timeout comes after kRepeatDelayMs, and this shortens the ones that
            // follow. The next press starts the timer with the long delay again.
            m_repeat.setInterval(kRepeatIntervalMs);
            Step(m_heldDirection, Increment(m_held.elapsed()));
        });
    }

    DWORD Style() const { return m_style; }
    // `lower` may be greater than `upper`; code that needs ordered bounds takes the min and max of
    // the two.
    int lower = 0;
    int upper = 100;
    int pos = 0;
    // Pairs of seconds held and step size, in ascending order of time: 1 at first, 5 from two
    // seconds on, 20 from five.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};

    QWidget* Buddy() const { return m_buddy; }
    void SetBuddy(QWidget* buddy)
    {
        // The old buddy must stop sending its keys here before the pointer to it is replaced.
        if (m_buddy) m_buddy->removeEventFilter(this);
        m_buddy = buddy;
        if (!buddy) return;
        if (m_style & UDS_ARROWKEYS) buddy->installEventFilter(this);
        // Both geometries are relative to the parent, so the arrows can be lined up only with a
        // buddy that has the same parent.
        if ((m_style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) && buddy->parentWidget() == parentWidget()) {
            const QRect b = buddy->geometry();
            // The strip for the arrows is cut out of the buddy and takes at most half of it: a
            // buddy 100 wide gives up 16 if the arrows have no width yet, one 20 wide gives up 10.
            const int w = std::min(width() > 0 ? width() : 16, b.width() / 2);
            if (m_style & UDS_ALIGNRIGHT) {
                buddy->setGeometry(b.left(), b.top(), b.width() - w, b.height());
                // QRect::right() is left + width - 1, hence the + 1. A buddy at 10 with width 100
                // shrinks to 84 and ends at 93; the arrows start at 109 - 16 + 1 = 94.
                setGeometry(b.right() - w + 1, b.top(), w, b.height());
            } else {
                buddy->setGeometry(b.left() + w, b.top(), b.width() - w, b.height());
                setGeometry(b.left(), b.top(), w, b.height());
            }
        }
    }

    // Text typed into the buddy takes precedence and is returned without clamping. If it is no
    // plain integer, such as "1,000", the last stored position is used.
    int CurrentPos() const
    {
        if ((m_style & UDS_SETBUDDYINT) && m_buddy) {
            bool ok = false;
            const CString text = mfcwnd::GetWidgetText(m_buddy);
            const int v = QString::fromUtf16(text.GetString(), text.GetLength()).trimmed().toInt(&ok);
            if (ok) return v;
        }
        return pos;
    }

    void SetPos(int value)
    {
        // The bounds are put in order first, because std::clamp requires it and the range may be
        // reversed.
        pos = std::clamp(value, std::min(lower, upper), std::max(lower, upper));
        if ((m_style & UDS_SETBUDDYINT) && m_buddy)
            mfcwnd::SetWidgetText(m_buddy, CString::FromUtf8(std::to_string(pos)));
    }

    // One step of `direction` (+1 up, -1 down) by `increment` units.
    void Step(int direction, int increment)
    {
        int delta = direction * increment;
        // In a reversed range, up still moves towards `upper`: from 100 down to 0, an up step of 5
        // gives a delta of -5.
        if (lower > upper) delta = -delta;
        NMUPDOWN nm{};
        nm.hdr.hwndFrom = mfcwnd::HandleOf(this);
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(nm.hdr.hwndFrom));
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = CurrentPos();
        nm.iDelta = delta;
        // The handler of the notification may destroy this widget, so a QPointer watches it and no
        // member is used once it is gone.
        QPointer<UpDownWidget> self(this);
        const LRESULT refused = AfxSendNotify(CWnd::FromHandle(nm.hdr.hwndFrom), &nm.hdr);
        if (!self || refused) return;
        const int lo = std::min(lower, upper);
        const int hi = std::max(lower, upper);
        if (lo == hi) return;
        // Computed from `nm` after the notification, so a handler can change the step by writing
        // to iDelta. The wider type keeps the sum from overflowing.
        long long next = static_cast<long long>(nm.iPos) + nm.iDelta;
        // In the range 0 to 100, a step of 5 from 98 gives 103, which becomes 0 with UDS_WRAP and
        // 100 without it.
        if (next > hi) next = (m_style & UDS_WRAP) ? lo : hi;
        if (next < lo) next = (m_style & UDS_WRAP) ? hi : lo;
        SetPos(static_cast<int>(next));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool horizontal = m_style & UDS_HORZ;
            int direction = 0;
            if (key->key() == (horizontal ? Qt::Key_Right : Qt::Key_Up)) direction = +1;
            if (key->key() == (horizontal ? Qt::Key_Left : Qt::Key_Down)) direction = -1;
            if (direction != 0) {
                // A fresh key press restarts the clock, and auto-repeats then measure how long the
                // key has been down, so keys accelerate like the arrows do.
                if (!key->isAutoRepeat()) m_held.restart();
                Step(direction, Increment(key->isAutoRepeat() ? m_held.elapsed() : 0));
                // The key is consumed, so the buddy does not act on it as well.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QToolButton* MakeArrow(Qt::ArrowType type, const char* name, int direction)
    {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(type);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::pressed, this, [this, direction] {
            // The hold state and the timer are set before Step, which has to stay last because its
            // notification may destroy the widget.
            m_heldDirection = direction;
            m_held.restart();
            m_repeat.start(kRepeatDelayMs);
            Step(direction, Increment(0));
        });
        connect(button, &QToolButton::released, this, [this] { m_repeat.stop(); });
        return button;
    }

    // The step of the acceleration entry reached after `ms` of holding.
    int Increment(qint64 ms) const
    {
        if (accel.empty()) return 1;
        // The last entry whose time has been reached wins, so the list must ascend: after 3000 ms
        // the default list gives 5. The first entry also applies before its own time is reached.
        int inc = static_cast<int>(accel.front().nInc);
        for (const UDACCEL& a : accel)
            if (static_cast<qint64>(a.nSec) * 1000 <= ms) inc = static_cast<int>(a.nInc);
        return inc;
    }

    DWORD m_style;
    QPointer<QWidget> m_buddy;
    QToolButton* m_up;
    QToolButton* m_down;
    QTimer m_repeat;
    QElapsedTimer m_held;
    int m_heldDirection = 0;
};

// UpDownWidget has no Q_OBJECT macro, so it is found with dynamic_cast instead of qobject_cast.
UpDownWidget* UpDownOf(const CWnd* wnd) { return wnd ? dynamic_cast<UpDownWidget*>(wnd->GetWidget()) : nullptr; }

}  // namespace

namespace mfcwnd {

QWidget* MakeUpDownWidget(QWidget* parent, DWORD style) { return new UpDownWidget(parent, style); }

void SetUpDownBuddy(QWidget* upDown, QWidget* buddy)
{
    if (auto* w = dynamic_cast<UpDownWidget*>(upDown)) w->SetBuddy(buddy);
}

}  // namespace mfcwnd

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"msctls_updown32", nullptr, style, rect, parent, id);
}

QWidget* CSpinButtonCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    return mfcwnd::MakeUpDownWidget(parent, style);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    // The position is not clamped here; it is brought into the new range by the next SetPos or
    // completed step.
    if (UpDownWidget* w = UpDownOf(this)) {
        w->lower = lower;
        w->upper = upper;
    }
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    UpDownWidget* w = UpDownOf(this);
    lower = w ? w->lower : 0;
    upper = w ? w->upper : 0;
}

int CSpinButtonCtrl::GetPos32() const
{
    UpDownWidget* w = UpDownOf(this);
    return w ? w->CurrentPos() : 0;
}

int CSpinButtonCtrl::SetPos32(int pos)
{
    UpDownWidget* w = UpDownOf(this);
    if (!w) return 0;
    const int old = w->CurrentPos();
    w->SetPos(pos);
    return old;
}

BOOL CSpinButtonCtrl::SetAccel(int count, const UDACCEL* accel)
{
    UpDownWidget* w = UpDownOf(this);
    if (!w || count < 0 || (count > 0 && !accel)) return FALSE;
    // A count of 0 empties the list, and Increment then steps by 1.
    w->accel.assign(accel, accel + count);
    return TRUE;
}

// Copies at most `count` entries but returns the full number, so a call with count 0 tells how
// large the array has to be.
UINT CSpinButtonCtrl::GetAccel(int count, UDACCEL* accel) const
{
    UpDownWidget* w = UpDownOf(this);
    if (!w) return 0;
    const int n = std::min(count, static_cast<int>(w->accel.size()));
    for (int i = 0; i < n && accel; ++i) accel[i] = w->accel[static_cast<std::size_t>(i)];
    return static_cast<UINT>(w->accel.size());
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy)
{
    UpDownWidget* w = UpDownOf(this);
    if (!w) return nullptr;
    // Read before the change, as the widget remembers only one buddy.
    CWnd* old = GetBuddy();
    w->SetBuddy(buddy ? buddy->GetWidget() : nullptr);
    return old;
}

CWnd* CSpinButtonCtrl::GetBuddy() const
{
    QWidget* b = GetBuddyWidget();
    return b ? CWnd::FromHandle(mfcwnd::HandleOf(b)) : nullptr;
}

QWidget* CSpinButtonCtrl::GetBuddyWidget() const
{
    UpDownWidget* w = UpDownOf(this);
    return w ? w->Buddy() : nullptr;
}
