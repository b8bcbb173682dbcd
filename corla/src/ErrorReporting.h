// Every message about a failure that Corla shows goes through here: Yes/No
// warnings, errors with a Close button, the report of an exception caught by
// a catch-all, and the system box of internal errors. Short texts use a
// standard message box, long ones Corla's scrollable CorlaMessageBox. Boxes
// without a parent run modally for the owner program's window when there is
// one.
#pragma once

#ifndef Q_MOC_RUN  // moc cannot read the C++20 of commonlib
#include <commonlib/Exception.h>
#endif

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>

#include <memory>
#include <vector>

class QPlainTextEdit;

namespace corla {

// A message box for long texts: the text in a read-only, scrollable,
// selectable field beside the critical icon. Ctrl+C copies the whole text.
class CorlaMessageBox : public QDialog {
    Q_OBJECT
public:
    CorlaMessageBox(const QString& caption, const QString& text, QDialogButtonBox::StandardButtons buttons,
                    QWidget* parent);

public slots:
    void OnCopy();

private:
    QPlainTextEdit* m_text = nullptr;
};

// The lengths of the words of `text`, cut at space, line feed, carriage
// return, tab, vertical tab and form feed; empty words count.
std::vector<int> SplitWordLengths(const QString& text);

// A CorlaMessageBox for a text of more than 9 line feeds or with a word of
// more than 100 characters, else a standard box; both with the critical icon.
std::unique_ptr<QDialog> MakeMessageBox(const QString& caption, const QString& text,
                                        QDialogButtonBox::StandardButtons buttons, QWidget* parent);

// Asks Yes or No; true for Yes.
bool ReportWarning(const QString& caption, const QString& text, QWidget* parent);

// Shows an error with a Close button. A call while an error box is open is
// only logged.
void ReportError(const QString& caption, const QString& text, QWidget* parent);

// What becomes of a download some of whose pieces did not all come in time.
enum class IncompleteDownload { Keep, TryAgain, Discard };
// Asks it in the box "Download incomplete" with the text and the buttons
// "Keep", "Try Again" and "Discard"; closing the box keeps the download.
IncompleteDownload AskAboutIncompleteDownload(const QString& text, QWidget* parent);

// For a catch-all block: reports the exception being handled by its class.
// Never throws.
void ReportCurrentException(QWidget* parent);

// Shows a commonlib internal error in the system box "An internal error
// occurred." with the warning icon. From another thread the box is shown on
// the UI thread, and this call waits for it.
void ReportInternalError(const shr::InternalErrorException& error, QWidget* parent);

}  // namespace corla
