/*
 * Keeps at most one splash window, held in c_pSplashWnd, which also tells whether one exists.
 * ShowSplashScreen acts only after EnableSplashScreen(true); it creates the window, and OnCreate
 * places it. If the owner is not yet visible, an OwnerShown helper waits for it and calls
 * ShowOverOwner. A key, a click, the timer or DestroySplashScreen leads to HideSplashScreen, which
 * destroys the window; PostNcDestroy then deletes the object, and its destructor clears the
 * pointer.
 */
#include <plotix_ui/SplashWnd.h>

#include "UiResources.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace plotix_ui {

IMPLEMENT_DYNAMIC(CSplashWnd, CWnd)

namespace {

// Waits for the owner's first showing, then has the splash show over it.
class OwnerShown : public QObject {
public:
    // Being a child of the splash's widget, the helper dies with it, and its event filter,
    // connection and pending timer call go too.
    OwnerShown(QWidget* splash, QWidget* owner) : QObject(splash), m_owner(owner) { owner->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_owner && event->type() == QEvent::Show) {
            // Only the first showing matters, so the filter is taken off at once.
            m_owner->removeEventFilter(this);
            // the show event comes before the owner's window is shown, its
            // visibility change right after; the splash follows once the
            // window system has had that
            if (QWindow* handle = m_owner->windowHandle())
                connect(handle, &QWindow::visibleChanged, this, [this](bool visible) {
                    // The connection outlives the first change, so m_done keeps later hiding and
                    // showing of the owner from raising the splash again.
                    if (!visible || m_done) return;
                    m_done = true;
                    QTimer::singleShot(0, this, [] { CSplashWnd::ShowOverOwner(); });
                });
        }
        // The event is only observed; false lets the owner handle it as usual.
        return false;
    }

private:
    QPointer<QWidget> m_owner;
    bool m_done = false;
};

}  // namespace

CSplashWnd* CSplashWnd::c_pSplashWnd = nullptr;
bool CSplashWnd::c_bShowSplashWnd = false;
CWnd* CSplashWnd::c_ParentWnd = nullptr;

CSplashWnd::CSplashWnd() = default;

CSplashWnd::~CSplashWnd()
{
    // Also runs after a failed creation, so a later ShowSplashScreen can try again.
    if (c_pSplashWnd == this) c_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplashScreen(bool enable) { c_bShowSplashWnd = enable; }

void CSplashWnd::ShowSplashScreen(CWnd* parent)
{
    if (!c_bShowSplashWnd || c_pSplashWnd) return;
    // Set before Create because OnCreate reads it to place the window and to find the owner.
    c_ParentWnd = parent;
    c_pSplashWnd = new CSplashWnd;
    if (!c_pSplashWnd->Create(parent))
        delete c_pSplashWnd;  // a failed creation leaves the window to us
    else
        c_pSplashWnd->UpdateWindow();
}

bool CSplashWnd::PreTranslateAppMessage(MSG* msg)
{
    if (!c_pSplashWnd || !msg) return false;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        // The splash object is gone after this call, so nothing below may use it.
        c_pSplashWnd->HideSplashScreen();
        return true;
    default: return false;
    }
}

bool CSplashWnd::IsSplashVisible() { return c_pSplashWnd != nullptr; }

HPALETTE CSplashWnd::GetPalette()
{
    return c_pSplashWnd ? static_cast<HPALETTE>(c_pSplashWnd->m_pal.GetSafeHandle()) : nullptr;
}

void CSplashWnd::DestroySplashScreen()
{
    if (c_pSplashWnd) c_pSplashWnd->HideSplashScreen();
}

void CSplashWnd::HideSplashScreen()
{
    // destroying the window deletes this object
    DestroyWindow();
    // No member may be used here. The main window repaints at once the area that the splash
    // covered.
    if (CWnd* main = AfxGetMainWnd()) main->UpdateWindow();
}

BOOL CSplashWnd::Create(CWnd* parent)
{
    // The picture is loaded first because its size becomes the window's size. A failure here
    // returns before any window exists.
    if (!GetBitmapAndPalette(IDB_SPLASH, m_bitmap, m_pal)) return FALSE;
    BITMAP bm{};
    if (!m_bitmap.GetBitmap(&bm)) return FALSE;
    return CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_POPUP | WS_VISIBLE, 0, 0, bm.bmWidth, bm.bmHeight,
                    parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

QWidget* CSplashWnd::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle)
{
    QWidget* w = CWnd::CreateWidget(parent, style, exStyle);
    if (!w) return nullptr;
    // A tool window is its owner's transient (a splash-screen window would
    // run the pending events while the main window is being made); the
    // splash never takes the activation (nor the boxes that go with it) from
    // the main window.
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    return w;
}

int CSplashWnd::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CWnd::OnCreate(createStruct) == -1) return -1;
    if (c_ParentWnd && c_ParentWnd->GetSafeHwnd())
        CentreOnParent();
    else
        CenterWindow();
    // Until the owner is visible the splash cannot be put over it for good. The helper belongs to
    // the splash's widget and needs no delete here.
    if (QWidget* owner = c_ParentWnd ? c_ParentWnd->GetWidget() : nullptr; owner && !owner->window()->isVisible())
        new OwnerShown(GetWidget(), owner->window());
    // The interval is 2147483647 ms, nearly 25 days, so in an ordinary run a key, a click or
    // DestroySplashScreen ends the splash first.
    SetTimer(1, 0x7FFFFFFF, nullptr);
    return 0;
}

// Needs c_ParentWnd to be set, which both callers check.
void CSplashWnd::CentreOnParent()
{
    CRect parentRect;
    c_ParentWnd->GetWindowRect(&parentRect);
    CRect mine;
    GetWindowRect(&mine);
    // A parent at left 100 and 800 wide with a 520-wide splash gives 100 + 400 - 260 = 240. A
    // splash larger than the parent sticks out evenly on both sides.
    const int x = parentRect.left + parentRect.Width() / 2 - mine.Width() / 2;
    const int y = parentRect.top + parentRect.Height() / 2 - mine.Height() / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}

void CSplashWnd::ShowOverOwner()
{
    QWidget* w = c_pSplashWnd ? c_pSplashWnd->GetWidget() : nullptr;
    QWidget* owner = c_ParentWnd ? c_ParentWnd->GetWidget() : nullptr;
    // A splash that is gone or hidden is not brought back.
    if (!w || !owner || !w->isVisible()) return;
    c_pSplashWnd->CentreOnParent();
    // Set before the hide and show below, because the window manager reads the owner when the
    // window is mapped.
    if (QWindow* handle = w->windowHandle()) handle->setTransientParent(owner->window()->windowHandle());
    // An X11 window manager takes the owner of a window when it maps it:
    // shown again, the splash is stacked as the transient it is (not under a
    // modal window, which stays in front). Elsewhere the owner is enough.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !QApplication::activeModalWidget()) {
        w->hide();
        w->show();
    }
    w->raise();
}

void CSplashWnd::OnPaint()
{
    // Made even if nothing can be drawn, because it marks the window as painted; without it
    // Windows would keep sending paint messages.
    CPaintDC dc(this);
    CDC image;
    if (!image.CreateCompatibleDC(&dc)) return;
    CBitmap* old = image.SelectObject(&m_bitmap);
    // Only palette displays need this, and the palette must be realized before the copy to affect
    // its colours.
    if ((dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) && m_pal.GetSafeHandle()) {
        dc.SelectPalette(&m_pal, FALSE);
        dc.RealizePalette();
    }
    CRect client;
    GetClientRect(&client);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &image, 0, 0, SRCCOPY);
    image.SelectObject(old);
}

void CSplashWnd::OnTimer(UINT_PTR) { HideSplashScreen(); }

// The window's last call, so the object must come from new, as in ShowSplashScreen.
void CSplashWnd::PostNcDestroy() { delete this; }

bool CSplashWnd::GetBitmapAndPalette(UINT id, CBitmap& bitmap, CPalette& palette)
{
    // Loaded as a DIB section because the DIBSECTION query and the colour table read below work
    // only on one.
    HANDLE handle = LoadImageW(ModuleHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!handle) return false;
    bitmap.Attach(handle);

    DIBSECTION ds{};
    if (!bitmap.GetObject(sizeof ds, &ds)) return false;
    const unsigned bits = std::min<unsigned>(ds.dsBmih.biBitCount, 32);
    // A biClrUsed of 0 means the full count for the depth: 8 bits give 256. At 32 bits the count
    // is 4294967296, which needs the 64-bit shift, and the cap at 32 keeps the shift in range.
    const unsigned long long colors = ds.dsBmih.biClrUsed ? ds.dsBmih.biClrUsed : (1ull << bits);

    if (colors <= 256) {
        CDC memory;
        std::vector<RGBQUAD> table(static_cast<std::size_t>(colors));
        if (memory.CreateCompatibleDC(nullptr)) {
            CBitmap* old = memory.SelectObject(&bitmap);
            GetDIBColorTable(memory.GetSafeHdc(), 0, static_cast<UINT>(colors), table.data());
            memory.SelectObject(old);
        }
        // LOGPALETTE already holds one entry, so the buffer has one to spare.
        std::vector<BYTE> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<std::size_t>(colors));
        auto* logical = reinterpret_cast<LOGPALETTE*>(buffer.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = static_cast<WORD>(colors);
        // Copied field by field, since RGBQUAD stores blue first and PALETTEENTRY red first.
        for (std::size_t i = 0; i < table.size(); ++i)
            logical->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
        palette.CreatePalette(logical);
    } else {
        CClientDC screen(nullptr);
        // Pictures with more than 256 colours have no table to copy, so a general palette stands
        // in.
        palette.CreateHalftonePalette(&screen);
    }
    return true;
}

}  // namespace plotix_ui
