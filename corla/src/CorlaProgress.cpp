/*
 * Shows progress in a Qt dialog and turns the operator's Cancel into an abort exception. The
 * dialog only records the click; the proportion, indeterminate and message reports check for it
 * after their own work and throw from there, so code that stops reporting cannot be cancelled.
 * ProgressStart must come first, as it sets the range and clears an earlier cancel.
 */
#include "CorlaProgress.h"

#include "Exceptions.h"
#include "Settings.h"
#include "TextConversion.h"

#include <QIcon>

#include <cmath>

namespace corla {

Progress::Progress(QWidget* parent) : m_dialog(new QProgressDialog(parent)) {}

Progress::~Progress() = default;

void Progress::ThrowIfCancelled(int line) const
{
    if (m_dialog->wasCanceled()) ThrowAbort(u"src/CorlaProgress.cpp", line);
}

void Progress::ProgressStart(const shr::GString& title, int, int)
{
    QProgressDialog& dialog = *m_dialog;
    dialog.setWindowIcon(QIcon(QString::fromLatin1(kDialogIcon)));
    dialog.setWindowTitle(GStringToQString(title));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoClose(false);
    // Clears the cancelled state of an earlier run. With auto-close already off, the reset does
    // not hide the dialog.
    dialog.reset();
    // Changing the window flags hides a visible widget, so show() has to follow.
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setLabelText(GStringToQString(title));
    dialog.setMinimumDuration(0);
    dialog.setAutoReset(false);
    dialog.setRange(0, 100);
    dialog.setValue(0);
    dialog.show();
}

void Progress::ProgressStop() {}

void Progress::ProgressProportion(double fraction)
{
    // Cuts to whole percent, so 0.437 gives 43; the bar moves only forward.
    const double scaled = std::trunc(fraction * 100.0);
    // A NaN or a value outside the range would be refused by the dialog anyway.
    if (scaled > m_dialog->value() && scaled <= 100.0) m_dialog->setValue(static_cast<int>(scaled));
    ThrowIfCancelled(67);
}

void Progress::ProgressIndeterminate() { ThrowIfCancelled(74); }

void Progress::ProgressMessage(const shr::GString& text)
{
    m_dialog->setLabelText(GStringToQString(text));
    m_dialog->repaint();
    m_dialog->setFocus(Qt::OtherFocusReason);
    ThrowIfCancelled(85);
}

}  // namespace corla
