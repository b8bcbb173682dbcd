/*
 * Brings failures before the operator in modal boxes and logs them. ReportCurrentException sorts
 * the exception in flight by class and passes it to ReportError or ReportInternalError, or only
 * logs it when it is an abort. ReportError and ReportWarning get their box from MakeMessageBox,
 * which picks the standard or the scrollable kind by the shape of the text, and run it through
 * RunBox. ReportError keeps to one box at a time by g_reportingError; the warnings, the
 * incomplete-download question and the internal-error box do not look at that flag.
 */
#include "ErrorReporting.h"

#include "Exceptions.h"
#include "FlagGuard.h"
#include "Log.h"
#include "OwnerWindow.h"
#include "Settings.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace corla {
namespace {

constexpr int kMaxLineFeeds = 9;
constexpr int kMaxWordLength = 100;

// Set while ReportError has its box up: the box runs an event loop, from which another failure can
// call ReportError again.
bool g_reportingError = false;

bool IsSeparator(QChar ch)
{
    return ch == u' ' || ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == u'\v' || ch == u'\f';
}

// Runs the box with its window icon: with exec when the caller gave a parent
// or there is no owner, else modally for the owner.
int RunBox(QDialog* box, QWidget* parent)
{
    box->setWindowIcon(QIcon(QString::fromLatin1(kDialogIcon)));
    return ExecDialog(box, parent != nullptr);
}

QString Text(const shr::GString& text) { return GStringToQString(text); }

}  // namespace

CorlaMessageBox::CorlaMessageBox(const QString& caption, const QString& text,
                                 QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty()) setObjectName(QStringLiteral("CorlaMessageBox"));
    resize(600, 270);
    setSizeGripEnabled(true);
    setModal(true);
    setWindowTitle(QStringLiteral("Message"));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* inner = new QVBoxLayout();
    inner->setObjectName(QStringLiteral("verticalLayout"));
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("iconLabel"));
    icon->setEnabled(true);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setText(QStringLiteral("TextLabel"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("descriptionText"));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setCursorWidth(0);
    m_text->setReadOnly(true);
    // Must follow setReadOnly, which replaces the interaction flags with its own.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(icon);
    row->addWidget(m_text);
    inner->addLayout(row);
    outer->addLayout(inner);
    auto* buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    outer->addWidget(buttonBox);
    // Buttons with an accept or yes role end the box as Accepted, those with a reject or no role
    // (Close among them) as Rejected. A button of another role, such as Discard, would not close
    // it.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setWindowTitle(caption);
    m_text->setPlainText(text);
    m_text->setStyleSheet(QStringLiteral("background-color: transparent;"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
    // Replaces the Ok button set above; the connections stay, as they belong to the button box and
    // not to its buttons.
    buttonBox->setStandardButtons(buttons);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* copy = new QShortcut(QKeySequence(QStringLiteral("Ctrl+C")), this);
    connect(copy, &QShortcut::activated, this, &CorlaMessageBox::OnCopy);
}

void CorlaMessageBox::OnCopy() { QApplication::clipboard()->setText(m_text->toPlainText()); }

// Each separator ends a word, so "ab  c" with two spaces gives 2, 0, 1.
std::vector<int> SplitWordLengths(const QString& text)
{
    std::vector<int> lengths;
    int current = 0;
    for (const QChar ch : text) {
        if (IsSeparator(ch)) {
            lengths.push_back(current);
            current = 0;
        } else {
            ++current;
        }
    }
    // The last word has no separator after it. This also makes an empty text give one length, 0,
    // so the list is never empty and MakeMessageBox may dereference its maximum.
    lengths.push_back(current);
    return lengths;
}

std::unique_ptr<QDialog> MakeMessageBox(const QString& caption, const QString& text,
                                        QDialogButtonBox::StandardButtons buttons, QWidget* parent)
{
    const int lineFeeds = static_cast<int>(text.count(u'\n'));
    const std::vector<int> words = SplitWordLengths(text);
    const int longest = *std::max_element(words.begin(), words.end());
    // Both limits are still within the standard box: 9 line feeds (ten lines) or a word of 100
    // characters stay there, a 10th line feed or a 101st character goes to the scrollable box.
    if (lineFeeds > kMaxLineFeeds || longest > kMaxWordLength)
        return std::make_unique<CorlaMessageBox>(caption, text, buttons, parent);
    // The cast works because Qt gives the standard buttons the same values in QDialogButtonBox and
    // QMessageBox.
    return std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text,
                                         QMessageBox::StandardButtons(static_cast<int>(buttons)), parent,
                                         Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

bool ReportWarning(const QString& caption, const QString& text, QWidget* parent)
{
    Log(shr::LOG_ERROR, QStringLiteral("Reporting warning: %1: %2").arg(caption, text));
    const std::unique_ptr<QDialog> box =
        MakeMessageBox(caption, text, QDialogButtonBox::Yes | QDialogButtonBox::No, parent);
    const int result = RunBox(box.get(), parent);
    // The two kinds answer differently: a QMessageBox returns the value of the pressed button, a
    // CorlaMessageBox the dialog code, where Yes has become Accepted. Comparing with the wrong one
    // would turn a Yes into a No.
    if (qobject_cast<QMessageBox*>(box.get())) return result == QMessageBox::Yes;
    return result == QDialog::Accepted;
}

void ReportError(const QString& caption, const QString& text, QWidget* parent)
{
    if (g_reportingError) {
        Log(shr::LOG_DETAIL, QStringLiteral("Reentrant call to ReportError ignored."));
        return;
    }
    // Stays in force until the function returns, so it covers the whole time the box is open.
    FlagGuard guard(g_reportingError);
    Log(shr::LOG_ERROR, QStringLiteral("Reporting error: %1: %2").arg(caption, text));
    const std::unique_ptr<QDialog> box = MakeMessageBox(caption, text, QDialogButtonBox::Close, parent);
    RunBox(box.get(), parent);
}

IncompleteDownload AskAboutIncompleteDownload(const QString& text, QWidget* parent)
{
    Log(shr::LOG_ERROR, QStringLiteral("Download incomplete: %1").arg(text));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Download incomplete"), text, QMessageBox::NoButton, parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QPushButton* keep = box.addButton(QStringLiteral("Keep"), QMessageBox::AcceptRole);
    QPushButton* again = box.addButton(QStringLiteral("Try Again"), QMessageBox::ActionRole);
    QPushButton* discard = box.addButton(QMessageBox::Discard);
    box.setDefaultButton(again);
    // Closing the box or pressing Escape counts as a click on this button, so dismissing the
    // question never discards the image.
    box.setEscapeButton(keep);
    RunBox(&box, parent);
    // The buttons are compared by pointer because the result of a box with custom buttons does not
    // name the one pressed.
    if (box.clickedButton() == again) return IncompleteDownload::TryAgain;
    if (box.clickedButton() == discard) return IncompleteDownload::Discard;
    return IncompleteDownload::Keep;
}

// Rethrows the current exception to find its class. The handlers are tried from the top, so the
// derived classes have to stand before Exception, and that before shr::Exception; a new class with
// its own caption goes above its base.
void ReportCurrentException(QWidget* parent)
{
    try {
        try {
            // Needs an exception being handled: called outside a catch block, this ends the
            // program through std::terminate, and the handlers below cannot stop that.
            throw;
        } catch (const FileNotFound& e) {
            ReportError(QStringLiteral("Missing File!"), Text(e.message), parent);
        } catch (const ConversionError& e) {
            ReportError(QStringLiteral("Couldn't convert data."), Text(e.message), parent);
        } catch (const MissingRequirement& e) {
            ReportError(QStringLiteral("Missing Requirement!"), Text(e.message), parent);
        } catch (const Exception& e) {
            // Corla's classes without a handler of their own end here, QImageTooBig for one.
            ReportError(QStringLiteral("Unhandled Exception!"), Text(e.message), parent);
        } catch (const shr::AbortException&) {
            // A cancel is the operator's own choice, so no box follows.
            Log(shr::LOG_INFO, QStringLiteral("User aborted import."));
        } catch (const shr::InternalErrorException& e) {
            Log(shr::LOG_ERROR,
                QStringLiteral("Corla caught an InternalError '%1' %2(%3)").arg(Text(e.message), Text(e.file), QString::number(e.line)));
            ReportInternalError(e, parent);
        } catch (const shr::Exception& e) {
            Log(shr::LOG_ERROR,
                QStringLiteral("Corla caught an Exception '%1' %2(%3)").arg(Text(e.message), Text(e.file), QString::number(e.line)));
            ReportError(QStringLiteral("Unhandled Exception!"), Text(e.message), parent);
        } catch (const std::exception& e) {
            // The log line below is written only after the operator has closed this box, unless
            // the box was suppressed because another one is open.
            ReportError(QStringLiteral("Unhandled Exception!"), QString::fromLatin1(e.what()), parent);
            Log(shr::LOG_INFO, QStringLiteral("Caught a std::exception ('%1')").arg(QString::fromLatin1(e.what())));
        } catch (...) {
            ReportError(QStringLiteral("Unknown Exception!"), QStringLiteral("An unknown exception was caught."), parent);
            Log(shr::LOG_ERROR, QStringLiteral("Ate an unknown exception."));
        }
    } catch (...) {
        // A failure while reporting (a box that cannot be shown) ends here.
        Log(shr::LOG_ERROR, QStringLiteral("Ate an exception raised while reporting an exception."));
    }
}

// Logs first, so that the error is recorded even when no box can be shown. The box text is the
// message, then the source and line, as in "(no source): 12" for an error without a file.
void ReportInternalError(const shr::InternalErrorException& error, QWidget* parent)
{
    QString source = error.file.IsEmpty() ? QStringLiteral("(no source)") : Text(error.file);
    source += QStringLiteral(": %1").arg(error.line);
    const QString message = Text(error.message);
    const QString text = message + u'\n' + source;
    Log(shr::LOG_ERROR, QStringLiteral("Reporting exception: '%1' %2").arg(message, source));

    // Becomes null if the parent is destroyed before the box is built on the UI thread; the box
    // then opens without a parent. The text is captured by value.
    QPointer<QWidget> owner(parent);
    auto show = [text, owner] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("An internal error occurred."), text, QMessageBox::Ok,
                        owner.data());
        box.exec();
    };
    // The cast also gives null when no application object exists.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;  // no windows in this process
    // A blocking queued call to the thread it is made from would deadlock, so the UI thread shows
    // the box directly.
    if (QThread::currentThread() == qApp->thread())
        show();
    else
        QMetaObject::invokeMethod(qApp, show, Qt::BlockingQueuedConnection);
}

}  // namespace corla
