// The sender's windows: dialog boxes under one title with the banner across
// their top, placed where the last one was closed (centred at first) and
// kept above other windows. SenderUi opens them for the run and keeps the
// modeless progress window. Controls carry the object name "id<number>" of
// their control id, so that tests and the run find them.
#pragma once

#include "SenderState.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QPointer>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vtcrash {

extern const char16_t kWindowTitle[];

// Control ids of the dialogs.
enum ControlId : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDC_TEXT = 201,
    IDC_TEXT2 = 202,
    IDC_DETAILS = 203,
    IDC_TEXTBOX = 204,
    IDC_BANNER = 205,
    IDC_PROGRESS = 206,
    IDC_COMMENTS = 207,
    IDC_EMAIL = 208,
    IDC_FILELIST = 209,
    IDC_PREVIEW = 210,
    IDC_EXCLUDE = 211,
    IDC_HEXVIEW = 212,
    IDC_HEXSCROLL = 213,
    IDC_POSITION = 214,
};

// Dialog templates by id.
enum DialogId : int {
    IDD_QUESTION = 100,
    IDD_MESSAGE = 101,
    IDD_TEXTBOX = 102,
    IDD_TEXTBOX_LARGE = 103,
    IDD_PROGRESS = 104,
    IDD_COMMENTS = 106,
    IDD_EMAIL = 107,
    IDD_DETAILS = 108,
    IDD_HEXVIEW = 109,
};

QString ControlName(int id);

// A size in dialog units of the 8-point dialog font, in pixels.
QSize DialogUnits(int width, int height);

class SenderUi;

// The common frame of every dialog: banner, content, separator, buttons.
class ReportDialog : public QDialog {
public:
    ReportDialog(SenderUi& ui, int dialogId, QWidget* owner = nullptr);

    // Adds a push button with the control id; the first default button gets Enter.
    QPushButton* AddButton(int id, const QString& text, bool isDefault = false);
    QLabel* AddText(int id, const QString& text);
    QVBoxLayout* Content() { return m_content; }
    int DialogId() const { return m_dialogId; }

    // Runs the dialog modally at its place; the position is remembered
    // when it closes with OK or Cancel.
    int Run();
    // Makes the dialog tall enough (up to the screen, then wider) for its
    // wrapped texts to show whole at its width.
    void FitTexts();

    void done(int result) override;

protected:
    SenderUi& m_ui;

private:
    int m_dialogId;
    QVBoxLayout* m_content;
    QHBoxLayout* m_buttons;
};

// The banner control: the left part of the banner bitmap, 64 pixels high
// and as wide as the control's proportions ask, stretched over the control.
class BannerWidget : public QWidget {
public:
    BannerWidget(const QImage& banner, QSize size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const QImage& m_banner;
};

// The progress bar control (206).
class ProgressBarWidget : public QWidget {
public:
    explicit ProgressBarWidget(QWidget* parent);
    void SetPercent(double percent);
    double Percent() const { return m_percent; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_percent = 0;
};

// The modeless progress window (104): Cancel and Enter only raise its flag.
class ProgressDialog : public ReportDialog {
public:
    explicit ProgressDialog(SenderUi& ui);
    void accept() override { m_cancelled = true; }
    void reject() override { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }
    QLabel* Status() const { return m_status; }
    ProgressBarWidget* Bar() const { return m_bar; }
    QElapsedTimer lastChange;

private:
    bool m_cancelled = false;
    QLabel* m_status;
    ProgressBarWidget* m_bar;
};

class SenderUi {
public:
    explicit SenderUi(SenderState& state);
    ~SenderUi();

    // The banner bitmap and the icon; false (with the error text) when one
    // is missing.
    bool LoadResources();

    // Dialog 101 with "ERROR:" and the error text (plus `text`), which is
    // then emptied.
    void ShowError(const QString& text = QString());
    bool ShowMessage(const QString& text);
    void ShowTextBox(const QString& heading, const QString& text, bool large, bool fixedPitch, QWidget* owner = nullptr);

    enum class Answer { Send, DontSend, Details };
    // Dialog 100; "Don't Send" and closing ask for confirmation first.
    Answer AskToSend();
    // A question box with Yes and No under the program's title.
    bool AskYesNo(const QString& text, QWidget* owner = nullptr);

    // Dialogs 106 and 107; false when the user cancelled.
    bool CollectComments(QString& comments, QString& email);

    void OpenProgress(const QString& text);
    void SetProgress(const QString& text, double percent);
    void CloseProgress();
    bool IsProgressOpen() const { return m_progress != nullptr; }
    bool ProgressCancelled() const { return m_progress && m_progress->Cancelled(); }
    ProgressDialog* Progress() const { return m_progress; }

    // The report details dialog (108) with its previews.
    void ShowDetails();

    SenderState& State() { return m_state; }
    const QImage& Banner() const { return m_banner; }
    const QIcon& Icon() const { return m_icon; }

    // Placement shared by all dialogs.
    void Place(QWidget* dialog);
    void RememberPosition(QWidget* dialog);

private:
    SenderState& m_state;
    QImage m_banner;
    QIcon m_icon;
    std::optional<QPoint> m_position;
    QPointer<ProgressDialog> m_progress;
};

// The fixed-pitch font of the text and hex views.
QFont FixedPitchFont();

}  // namespace vtcrash
