// The toolkit's dialog base and its link button.
#pragma once

#include <mfcwnd/afxwin.h>

class CBCGPDialog : public CDialogEx {
    DECLARE_DYNAMIC(CBCGPDialog)
public:
    using CDialogEx::CDialogEx;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
};

// A button drawn as a web link; a click opens its address (its text, or the
// address set with SetURL) in the user's browser.
class CBCGPURLLinkButton : public CButton {
    DECLARE_DYNAMIC(CBCGPURLLinkButton)
public:
    void SetURL(LPCTSTR url);
    void SetURLPrefix(LPCTSTR prefix);
    // The address a click opens.
    CString GetTargetURL() const;

protected:
    void PreSubclassWindow() override;

private:
    CString m_strURL;
    CString m_strPrefix;
};
