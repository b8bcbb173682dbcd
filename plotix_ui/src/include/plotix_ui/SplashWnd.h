// The start-up picture: a borderless window centred on the main window that
// goes at the user's first key press or mouse click.
#pragma once

#include <mfcwnd/afxwin.h>

namespace plotix_ui {

class CSplashWnd : public CWnd {
    DECLARE_DYNAMIC(CSplashWnd)
protected:
    CSplashWnd();

public:
    ~CSplashWnd() override;

    static void EnableSplashScreen(bool enable);
    // Shows the splash centred on parent when it is enabled and none shows.
    static void ShowSplashScreen(CWnd* parent = nullptr);
    // True (the message is taken) when a splash shows and msg is a key or
    // mouse-button press; the press then only removes the splash.
    static bool PreTranslateAppMessage(MSG* msg);
    static bool IsSplashVisible();
    static HPALETTE GetPalette();
    static void DestroySplashScreen();

    // Loads bitmap resource id of this library with its palette.
    bool GetBitmapAndPalette(UINT id, CBitmap& bitmap, CPalette& palette);

protected:
    BOOL Create(CWnd* parent = nullptr);
    void HideSplashScreen();
    // The owned popup as a window that the window system keeps above its
    // owner, the main window.
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    // Moves the splash's centre onto the centre of the parent's window.
    void CentreOnParent();

public:
    // Once the main window is up: shows the splash, if any, again, centred
    // on it and as its transient, so that it is above it.
    static void ShowOverOwner();

protected:
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;
    void PostNcDestroy() override;

    CBitmap m_bitmap;
    CPalette m_pal;

    static CSplashWnd* c_pSplashWnd;
    static bool c_bShowSplashWnd;
    static CWnd* c_ParentWnd;
};

}  // namespace plotix_ui
