/*
 * Runs Qt's colour editor as the window of a library dialog. The starting colour goes into the
 * editor when the widget is made, and the editor's end comes back as WM_COMMAND. m_initial serves
 * as the colour whenever there is no editor to ask.
 */
#include <bcg/BCGPColorDialog.h>

#include <QColorDialog>

IMPLEMENT_DYNAMIC(CBCGPColorDialog, CDialog)

namespace {

const DlgTemplate kColorTemplate = {0, u"Color", 10, 10, nullptr, 0, {}};

// Qt's editor whose OK and Cancel go through the dialog's OnOK and OnCancel.
class ColorEditor : public QColorDialog {
public:
    explicit ColorEditor(QWidget* parent) : QColorDialog(parent) { setOption(QColorDialog::DontUseNativeDialog); }

protected:
    void done(int result) override
    {
        // With a dialog attached, Qt's own closing is skipped and the dialog's command handling
        // decides; an editor on its own closes in Qt's way.
        CWnd* wnd = CWnd::FromHandlePermanent(mfcwnd::HandleOf(this));
        if (wnd) wnd->SendMessage(WM_COMMAND, result == QDialog::Accepted ? IDOK : IDCANCEL);
        else QColorDialog::done(result);
    }
};

}  // namespace

CBCGPColorDialog::CBCGPColorDialog(COLORREF initial, DWORD, CWnd* parent, HPALETTE)
    : CDialog(kColorTemplate, parent), m_initial(initial)
{
}

QWidget* CBCGPColorDialog::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* editor = new mfcwnd::Bridge<ColorEditor>(this, parent);
    editor->setCurrentColor(mfcwnd::ToQColor(m_initial));
    return editor;
}

BOOL CBCGPColorDialog::OnInitDialog()
{
    if (QWidget* w = GetWidget()) {
        // the editor takes the size it needs
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->adjustSize();
    }
    return CDialog::OnInitDialog();
}

void CBCGPColorDialog::OnOK()
{
    // Must come before the base call, which ends the dialog, so that GetColor can still answer
    // without the editor.
    m_initial = GetColor();
    CDialog::OnOK();
}

COLORREF CBCGPColorDialog::GetColor() const
{
    auto* editor = dynamic_cast<QColorDialog*>(GetWidget());
    return editor ? mfcwnd::FromQColor(editor->currentColor()) : m_initial;
}

void CBCGPColorDialog::SetCurrentColor(COLORREF color)
{
    // Stored as well, so a colour set before creation becomes the starting one.
    m_initial = color;
    if (auto* editor = dynamic_cast<QColorDialog*>(GetWidget())) editor->setCurrentColor(mfcwnd::ToQColor(color));
}
