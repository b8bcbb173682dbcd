/*
 * Gives dialogs their toolkit base class, which passes mouse clicks straight on, and turns a
 * button into a web link. PreSubclassWindow styles the button and connects its click, which opens
 * the address from GetTargetURL.
 */
#include <bcg/BCGPDialog.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QVariant>

IMPLEMENT_DYNAMIC(CBCGPDialog, CDialogEx)
IMPLEMENT_DYNAMIC(CBCGPURLLinkButton, CButton)

void CBCGPDialog::OnLButtonDown(UINT flags, CPoint point) { CDialogEx::OnLButtonDown(flags, point); }
void CBCGPDialog::OnLButtonUp(UINT flags, CPoint point) { CDialogEx::OnLButtonUp(flags, point); }

void CBCGPURLLinkButton::SetURL(LPCTSTR url) { m_strURL = url; }
void CBCGPURLLinkButton::SetURLPrefix(LPCTSTR prefix) { m_strPrefix = prefix; }

CString CBCGPURLLinkButton::GetTargetURL() const
{
    CString url = m_strURL;
    // Without an address of its own the button's caption serves: prefix "mailto:" and caption "a"
    // give "mailto:a".
    if (url.IsEmpty()) GetWindowText(url);
    return m_strPrefix + url;
}

void CBCGPURLLinkButton::PreSubclassWindow()
{
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    if (!button) return;
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("color: #0645ad; text-decoration: underline; border: none;"));
    // The mark on the widget keeps a second attachment from connecting the click again, which
    // would open the address twice.
    if (button->property("plxLink").toBool()) return;
    button->setProperty("plxLink", true);
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        // The link object is looked up at the click, so one that has been detached is not used.
        auto* link = dynamic_cast<CBCGPURLLinkButton*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(button)));
        if (!link) return;
        const CString url = link->GetTargetURL();
        QDesktopServices::openUrl(QUrl(QString::fromUtf16(url.GetString(), url.GetLength())));
    });
}
