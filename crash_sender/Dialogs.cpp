/*
 * Provides the common frame of the crash reporter's dialogs and, in SenderUi, the screens built on
 * it. ReportDialog lays out the banner, a content column and a button row; callers fill these and
 * call Run(), which fits, places and executes the dialog. Each close stores the position in
 * SenderUi, so the next window opens in the same place. LoadResources() comes before the first
 * dialog, because the frame takes its banner and icon from there. The progress dialog is the
 * exception: it is modeless, lives on the heap and is owned through m_progress.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vtcrash {

const char16_t kWindowTitle[] = u"Vantrel Software Error Report";

namespace {

// Dialog units of the 8-point dialog font in pixels.
constexpr double kUnitX = 1.5;
// Both factors apply in DialogUnits: 291 by 213 units become 437 by 346 pixels.
constexpr double kUnitY = 1.625;
constexpr int kProgressThrottleMs = 200;
// Caps both inputs in CollectComments: the e-mail boxes refuse more while typing, the comments are
// cut afterwards.
constexpr int kMaxTyped = 32767;

QSize DialogSize(int dialogId)
{
    // Starting sizes only; FitTexts() can enlarge them before the dialog is shown.
    switch (dialogId) {
    case IDD_TEXTBOX_LARGE:
    case IDD_HEXVIEW: return DialogUnits(351, 243);
    default: return DialogUnits(291, 213);
    }
}

// Names the same two dialogs as the larger case in DialogSize. If they disagreed, the banner would
// not match the width of its dialog.
bool Wide(int dialogId) { return dialogId == IDD_TEXTBOX_LARGE || dialogId == IDD_HEXVIEW; }

QString Title() { return QString::fromUtf16(kWindowTitle); }

QPlainTextEdit* AddTextBox(ReportDialog& dialog, const QString& text, bool fixedPitch)
{
    auto* box = new QPlainTextEdit(&dialog);
    box->setObjectName(ControlName(IDC_TEXTBOX));
    box->setReadOnly(true);
    box->setPlainText(text);
    if (fixedPitch) box->setFont(FixedPitchFont());
    dialog.Content()->addWidget(box, 1);
    return box;
}

}  // namespace

QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }

QSize DialogUnits(int width, int height)
{
    // Adding 0.5 before the cast rounds to the nearest pixel for sizes that are not negative.
    return QSize(static_cast<int>(width * kUnitX + 0.5), static_cast<int>(height * kUnitY + 0.5));
}

QFont FixedPitchFont()
{
    QFont font(QStringLiteral("Courier New"));
    // Lets Qt pick another typewriter face if Courier New is not installed.
    font.setStyleHint(QFont::TypeWriter, QFont::PreferAntialias);
    font.setFixedPitch(true);
    // Sized in pixels, not points, so the hex view's line count does not change with the screen's
    // resolution setting.
    font.setPixelSize(14);
    return font;
}

// ---- the common frame

BannerWidget::BannerWidget(const QImage& banner, QSize size, QWidget* parent) : QWidget(parent), m_banner(banner)
{
    setObjectName(ControlName(IDC_BANNER));
    setFixedSize(size);
}

void BannerWidget::paintEvent(QPaintEvent*)
{
    // The height check also guards the division below.
    if (m_banner.isNull() || height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Takes a strip 64 pixels high with the widget's own proportions, so the picture is scaled
    // without distortion. At 440 by 52 the strip is 541 wide, at 530 by 52 it is 652: wide dialogs
    // show more of the picture instead of stretching it.
    const QRect source(0, 0, width() * 64 / height(), 64);
    painter.drawImage(rect(), m_banner, source);
}

ReportDialog::ReportDialog(SenderUi& ui, int dialogId, QWidget* owner)
    : QDialog(owner), m_ui(ui), m_dialogId(dialogId)
{
    setObjectName(QStringLiteral("dialog%1").arg(dialogId));
    setWindowTitle(Title());
    setWindowIcon(ui.Icon());
    // Replaces the default flags, and is done before the first show because changing flags hides a
    // visible window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    resize(DialogSize(dialogId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new BannerWidget(ui.Banner(), DialogUnits(Wide(dialogId) ? 353 : 293, 32), this));
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(10, 6, 10, 6);
    // The stretch of 1 gives spare height to the content, so the banner and buttons keep theirs.
    layout->addLayout(m_content, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(10, 0, 10, 0);
    // The stretch comes first and pushes the buttons to the right edge, in the order they are
    // added.
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);
}

QPushButton* ReportDialog::AddButton(int id, const QString& text, bool isDefault)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(ControlName(id));
    button->setDefault(isDefault);
    // With autoDefault left on, a button would take over Enter as soon as it had the focus.
    button->setAutoDefault(isDefault);
    m_buttons->addWidget(button);
    return button;
}

QLabel* ReportDialog::AddText(int id, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(ControlName(id));
    // Error texts and file paths end up here; as plain text, any markup in them is shown and not
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_content->addWidget(label);
    return label;
}

// Word-wrapped labels need more height the narrower they are. This widens the dialog until its
// text fits the screen's height, then sets a height no smaller than the present one.
void ReportDialog::FitTexts()
{
    QLayout* top = layout();
    // Brings the layout up to date with the widgets added since construction, before it is
    // measured.
    top->activate();
    // Used only if no primary screen is reported.
    QRect screen(0, 0, 4096, 4096);
    if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->availableGeometry();
    int width = this->width();
    int needed = top->minimumHeightForWidth(width);
    while (needed > screen.height() && width < screen.width()) {
        // Grows by a quarter each round, 440, 550, 687 and so on, and ends at the screen's width
        // even if the text still does not fit.
        width = std::min(screen.width(), width + width / 4);
        needed = top->minimumHeightForWidth(width);
    }
    resize(width, std::max(height(), std::min(needed, screen.height())));
}

int ReportDialog::Run()
{
    // The size must be final before Place(), which centres the dialog by its width and height.
    FitTexts();
    m_ui.Place(this);
    return exec();
}

void ReportDialog::done(int result)
{
    // Read while the window is still up, before the base class hides it.
    m_ui.RememberPosition(this);
    QDialog::done(result);
}

// ---- progress

ProgressBarWidget::ProgressBarWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(ControlName(IDC_PROGRESS));
    setFixedSize(DialogUnits(273, 14));
}

void ProgressBarWidget::SetPercent(double percent)
{
    m_percent = percent;
    // Only schedules a repaint; the bar changes once events are processed.
    update();
}

void ProgressBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // At zero the bar is painted in the window's colour and so cannot be seen.
    if (m_percent <= 0) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.fillRect(rect(), Qt::black);
    // The black ground stays visible as a frame and as the part still to do. At 410 pixels and 50
    // percent, right is 204, so columns 1 to 204 turn grey.
    const int right = static_cast<int>((width() - 1) * m_percent / 100.0);
    painter.fillRect(QRect(QPoint(1, 1), QPoint(right, height() - 2)), QColor(Qt::lightGray));
}

ProgressDialog::ProgressDialog(SenderUi& ui) : ReportDialog(ui, IDD_PROGRESS)
{
    setModal(false);
    m_status = AddText(IDC_TEXT, QString());
    m_bar = new ProgressBarWidget(this);
    Content()->addWidget(m_bar);
    Content()->addStretch(1);
    QPushButton* cancel = AddButton(IDCANCEL, QStringLiteral("&Cancel"), true);
    // Cancel just sets a flag. The dialog stays open, and the running work has to ask for the flag
    // and stop by itself.
    connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

// ---- SenderUi

SenderUi::SenderUi(SenderState& state) : m_state(state) {}

// The progress dialog holds a reference to this object, so it has to go first.
SenderUi::~SenderUi() { CloseProgress(); }

bool SenderUi::LoadResources()
{
    m_banner = QImage(QStringLiteral(":/vtcrash/banner300.png"));
    if (m_banner.isNull()) {
        // The reason is only collected here; ShowError() shows it, even when called with an empty
        // text. That still works without a banner, since the widget then paints nothing.
        m_state.errorText += QStringLiteral("Failed loading bitmap resource.\n");
        return false;
    }
    const QImage large(QStringLiteral(":/vtcrash/icon301.png"));
    if (large.isNull()) {
        m_state.errorText += QStringLiteral("Failed loading icon resource.\n");
        return false;
    }
    // Starts from an empty icon, so a repeated call does not pile up pixmaps.
    m_icon = QIcon();
    m_icon.addPixmap(QPixmap::fromImage(large.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_icon.addPixmap(QPixmap::fromImage(large.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return true;
}

void SenderUi::Place(QWidget* dialog)
{
    // A remembered position wins over centring, so a dialog the user has moved is followed by the
    // next one in the same spot.
    if (m_position) {
        dialog->move(*m_position);
        return;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen the centre is (959, 539), so a dialog of 440 by 346 goes to
        // (739, 366).
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
}

void SenderUi::RememberPosition(QWidget* dialog) { m_position = dialog->pos(); }

void SenderUi::ShowError(const QString& text)
{
    // Closing the progress window stores its position, and the message then opens there.
    CloseProgress();
    // Joins the new text to whatever was collected earlier, so one message shows it all. The store
    // is emptied after the dialog closes, or the next error would repeat it.
    if (!text.isEmpty()) m_state.errorText += text;
    ReportDialog dialog(*this, IDD_MESSAGE);
    dialog.AddText(IDC_TEXT, QStringLiteral("ERROR:\n\n") +
                                 (m_state.errorText.isEmpty() ? QStringLiteral("Internal Error") : m_state.errorText));
    QObject::connect(dialog.AddButton(IDOK, QStringLiteral("&OK"), true), &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.Run();
    m_state.errorText.clear();
}

bool SenderUi::ShowMessage(const QString& text)
{
    CloseProgress();
    ReportDialog dialog(*this, IDD_MESSAGE);
    dialog.AddText(IDC_TEXT, text);
    QObject::connect(dialog.AddButton(IDOK, QStringLiteral("&OK"), true), &QPushButton::clicked, &dialog, &QDialog::accept);
    // True only for the OK button; Escape and the window's close button give false.
    return dialog.Run() == QDialog::Accepted;
}

void SenderUi::ShowTextBox(const QString& heading, const QString& text, bool large, bool fixedPitch, QWidget* owner)
{
    CloseProgress();
    ReportDialog dialog(*this, large ? IDD_TEXTBOX_LARGE : IDD_TEXTBOX, owner);
    dialog.AddText(IDC_TEXT, heading);
    AddTextBox(dialog, text, fixedPitch);
    QPushButton* ok = dialog.AddButton(IDOK, QStringLiteral("&OK"), true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Without this the text box could hold the focus and Enter would not close the dialog.
    ok->setFocus();
    dialog.Run();
}

bool SenderUi::AskYesNo(const QString& text, QWidget* owner)
{
    QMessageBox box(QMessageBox::Question, Title(), text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    // The dialog that asks stays on top itself and could otherwise cover the question.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

namespace {

// Dialog 100: "Don't Send" and the window's close ask before they close.
class QuestionDialog : public ReportDialog {
public:
    using ReportDialog::ReportDialog;
    // Accept and done(kDetails) do not pass through here, so sending and viewing details raise no
    // question. If the user answers No, the base class is not called and the dialog stays open.
    void reject() override
    {
        if (m_ui.AskYesNo(QStringLiteral("Are you sure you want to quit without sending the error report?"), this))
            ReportDialog::reject();
    }
};

}  // namespace

SenderUi::Answer SenderUi::AskToSend()
{
    const bool nonFatal = m_state.Flag(QStringLiteral("NONFATAL"));
    // Two names are needed because %1 begins a sentence and %2 stands inside one.
    const QString first = m_state.DisplayName(QStringLiteral("Your Vantrel Software program"));
    const QString second = m_state.DisplayName(QStringLiteral("the program"));
    const QString text =
        nonFatal
            ? QStringLiteral(
                  "ATTENTION:\n\n%1 has encountered a serious error. Vantrel Software apologizes for any inconvenience this "
                  "may cause. \n\nYou now have the opportunity to submit an error report to Vantrel Software to help us "
                  "improve the quality of our software. The error report contains information about the state of your "
                  "system at the time the error occurred.  This information may help us prevent the problem, and problems "
                  "like it, from occurring in future updates of our software. \n\nOnce the error report has been sent, we "
                  "recommend that you save any unsaved work that you may have open in %2. \n")
            : QStringLiteral(
                  "ATTENTION:\n\n%1 has encountered an 'unhandled exception' error and was closed unexpectedly. Vantrel "
                  "Software apologizes for any inconvenience this may cause. \n\nYou now have the opportunity to submit "
                  "an error report to Vantrel Software to help us improve the quality of our software. The error report "
                  "contains information about the state of your system at the time the error occurred.  This information "
                  "may help us prevent the problem, and problems like it, from occurring in future updates of our "
                  "software. \n\nIf you choose to proceed with sending the error report to Vantrel Software, please do not "
                  "attempt to run %2 again until after the error report has been sent. \n");
    QuestionDialog dialog(*this, IDD_QUESTION);
    // The two-argument form replaces both places in one pass, so a program name that contains "%2"
    // is not expanded again.
    dialog.AddText(IDC_TEXT, text.arg(first, second));
    QPushButton* send = dialog.AddButton(IDOK, QStringLiteral("&Send Error Report"), true);
    QPushButton* dontSend = dialog.AddButton(IDCANCEL, QStringLiteral("&Don't Send"));
    QPushButton* details = dialog.AddButton(IDC_DETAILS, QStringLiteral("&View Details"));
    // Must differ from QDialog's own results, 0 for Rejected and 1 for Accepted.
    constexpr int kDetails = 3;
    QObject::connect(send, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(dontSend, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Ends this dialog too, so a caller that shows the details has to ask again for a final
    // answer.
    QObject::connect(details, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kDetails); });
    send->setFocus();
    const int result = dialog.Run();
    if (result == QDialog::Accepted) return Answer::Send;
    return result == kDetails ? Answer::Details : Answer::DontSend;
}

bool SenderUi::CollectComments(QString& comments, QString& email)
{
    {
        // The enclosing block destroys this dialog before the second one is built.
        ReportDialog dialog(*this, IDD_COMMENTS);
        dialog.AddText(IDC_TEXT, m_state.Text(QStringLiteral("PROMPTDETAILS")));
        auto* commentsBox = new QPlainTextEdit(&dialog);
        commentsBox->setObjectName(ControlName(IDC_COMMENTS));
        // Tab moves on to the e-mail box instead of typing a tab character.
        commentsBox->setTabChangesFocus(true);
        dialog.Content()->addWidget(commentsBox, 1);
        dialog.AddText(IDC_TEXT2, m_state.Text(QStringLiteral("PROMPTEMAIL")));
        auto* emailBox = new QLineEdit(&dialog);
        emailBox->setObjectName(ControlName(IDC_EMAIL));
        emailBox->setMaxLength(kMaxTyped);
        dialog.Content()->addWidget(emailBox);
        QObject::connect(dialog.AddButton(IDOK, QStringLiteral("&OK"), true), &QPushButton::clicked, &dialog,
                         &QDialog::accept);
        QObject::connect(dialog.AddButton(IDCANCEL, QStringLiteral("&Cancel")), &QPushButton::clicked, &dialog,
                         &QDialog::reject);
        commentsBox->setFocus();
        // Cancelling here leaves both of the caller's strings as they were.
        if (dialog.Run() != QDialog::Accepted) return false;
        // QPlainTextEdit has no length limit of its own, so the text is cut here.
        comments = commentsBox->toPlainText().left(kMaxTyped);
        email = emailBox->text();
    }
    // Asks once more at most; a second empty answer is accepted.
    if (email.isEmpty() && m_state.Flag(QStringLiteral("EMAILNAG"))) {
        ReportDialog dialog(*this, IDD_EMAIL);
        dialog.AddText(IDC_TEXT, m_state.Text(QStringLiteral("REPROMPTEMAIL")));
        auto* emailBox = new QLineEdit(&dialog);
        emailBox->setObjectName(ControlName(IDC_EMAIL));
        emailBox->setMaxLength(kMaxTyped);
        dialog.Content()->addWidget(emailBox);
        dialog.Content()->addStretch(1);
        QObject::connect(dialog.AddButton(IDOK, QStringLiteral("&OK"), true), &QPushButton::clicked, &dialog,
                         &QDialog::accept);
        emailBox->setFocus();
        // Reached by Escape or the close button, as there is no Cancel. The comments have already
        // been handed over, but false still tells the caller to give up.
        if (dialog.Run() != QDialog::Accepted) return false;
        email = emailBox->text();
    }
    return true;
}

void SenderUi::OpenProgress(const QString& text)
{
    // There is one m_progress pointer, so an earlier window must go before it is overwritten.
    CloseProgress();
    m_progress = new ProgressDialog(*this);
    m_progress->Status()->setText(text);
    m_progress->lastChange.start();
    // Run() is not used for this modeless window, so placing it has to be done here.
    Place(m_progress);
    m_progress->show();
    m_progress->raise();
}

void SenderUi::SetProgress(const QString& text, double percent)
{
    if (!m_progress) return;
    ProgressBarWidget* bar = m_progress->Bar();
    // Stands before the throttle, so a new step empties the bar at once even if its text is held
    // back.
    if (percent == 0 && bar->Percent() > 0) bar->SetPercent(0);
    // Drops percentage texts that follow within 200 ms: "37%" after 50 ms is skipped, while "100%"
    // or a text without a percent sign gets through. A dropped update does not restart the clock,
    // so steady updates still appear about five times a second.
    if (m_progress->lastChange.isValid() && m_progress->lastChange.elapsed() < kProgressThrottleMs &&
        text.contains(u'%') && !text.contains(QLatin1String("100")))
        return;
    bar->SetPercent(percent);
    m_progress->Status()->setText(text);
    m_progress->lastChange.start();
}

void SenderUi::CloseProgress()
{
    if (!m_progress) return;
    ProgressDialog* progress = m_progress;
    // Cleared first, so that a SetProgress() or CloseProgress() call made during the teardown
    // finds no window and returns.
    m_progress = nullptr;
    RememberPosition(progress);
    progress->hide();
    // Deleted at once, so this must not be called from the dialog's own handlers; its Cancel
    // button only sets a flag.
    delete progress;
}

}  // namespace vtcrash
