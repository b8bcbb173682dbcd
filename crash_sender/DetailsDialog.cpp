/*
 * Lets the user look through a crash report before it is sent: it lists the files, marks some as
 * left out, previews them and checks for windows that still hold them. DetailsDialog edits the
 * shared SenderState directly, so a toggle takes effect at once. A list row is also the index into
 * reportFiles, so both must keep the same order. Preview() raises an existing window or picks a
 * text, hex or external preview by extension. In the hex view, scroll actions move a HexPosition,
 * and Refresh() carries it to the slider, the label and the painted lines.
 */
#include "DetailsDialog.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include <sys/stat.h>

namespace vtcrash {

namespace {

// HexPosition in the header and the scroll range below use a literal 16 for the same quantity, so
// a new value here has to be made there too.
constexpr int kBytesPerLine = 16;
const QColor kHexBackground(231, 231, 231);

// Extensions that enable the Exclude button. "dmp" is absent, so the button stays disabled for a
// minidump.
const char* const kExcludable[] = {"jpeg", "jpg", "bmp", "txt"};
// The picture types are here but not in kTextPreview, which is how Preview() comes to hand them to
// the external viewer.
const char* const kPreviewable[] = {"dmp", "jpeg", "jpg", "bmp", "txt", "text", "vtr", "vtr2",
                                    "ini", "log", "bas", "xml", "htm", "html"};
// Shown in the program's text view; XML and HTML never go to a browser.
const char* const kTextPreview[] = {"txt", "text", "vtr", "vtr2", "ini", "log", "bas", "xml", "htm", "html"};

// The array length is deduced, so a list can grow without a separate count. The whole extension
// must match, in either case: "JPG" is found by "jpg", "jpgx" is not.
template <std::size_t N>
bool InList(const QString& extension, const char* const (&list)[N])
{
    for (const char* item : list)
        if (extension.compare(QLatin1String(item), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void WaitOneSecond()
{
    // A nested event loop instead of a sleep keeps the windows painting during the wait. It also
    // delivers clicks, so slots can run before this function returns.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The owner-drawn view of the hex dialog.
class HexView : public QWidget {
public:
    // Holds references to the dialog's bytes and position, not copies, so a moved position shows
    // at the next repaint. Both must outlive the last paint.
    HexView(const QByteArray& data, const HexPosition& position, QWidget* parent)
        : QWidget(parent), m_data(data), m_position(position)
    {
        setObjectName(ControlName(IDC_HEXVIEW));
        // Comes to 476 by 205 pixels. HexViewDialog works out its line count from the same units
        // and font, so change them together.
        setFixedSize(DialogUnits(317, 126));
        setFont(FixedPitchFont());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kHexBackground);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font());
        // The fallback of 16 matches the one in HexViewDialog's constructor; if they differed, the
        // lines counted there might not fit the height used here.
        const int lineHeight = metrics.height() > 0 ? metrics.height() : 16;
        std::int64_t offset = m_position.First();
        // Ends at the line count or the end of the data, whichever comes first: with 40 bytes and
        // a first offset of 32, one line is drawn. drawText takes a baseline, hence the added
        // ascent.
        for (int line = 0; line < m_position.Lines() && offset < m_data.size(); ++line, offset += kBytesPerLine)
            painter.drawText(0, line * lineHeight + metrics.ascent(), HexLine(m_data, offset));
    }

private:
    const QByteArray& m_data;
    const HexPosition& m_position;
};

}  // namespace

QString FileExtension(const QString& path)
{
    // A path without a dot and one ending in a dot both give an empty string, which ButtonStates
    // takes as nothing to exclude or preview.
    const int dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot + 1);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString DetailsText(const SenderState& state)
{
    QString text = QStringLiteral("Product: ") + state.Text(QStringLiteral("PRODUCT")) + QStringLiteral(" ver ") +
                   state.Text(QStringLiteral("VERSION")) +
                   QStringLiteral("\r\nError:  Unhandled Exception\r\n\r\nReport Contents:\r\n  - Vantrel Software product "
                                  "name and version.\r\n  - Operating system name and version.\r\n  - Display driver name "
                                  "and version.\r\n  - Memory dump of 'crashed' program code and data.\r\n");
    // The flag alone is not enough: without a picture path the list must not mention a picture.
    if (state.Flag(QStringLiteral("SCREENSHOT")) && !state.picturePath.isEmpty())
        text += QStringLiteral("  - Picture of the program's window.\r\n");
    // Each paragraph is one line; the text box wraps it at its own width.
    text += QStringLiteral(
        "\r\nEven if you don't provide your name and contact information it is sometimes possible for that information "
        "to be present in the memory dump, particularly if you were editing or viewing a document that contained your "
        "personal information at the time the error occurred. Any information contained in error report files is treated "
        "confidentially and will not be shared with third parties. \r\n\r\nVantrel Software uses the information "
        "contained in the error report only to troubleshoot problems with the software.  The information is not used for "
        "any marketing activities whatsoever. \r\n");
    return text;
}

QString DetailsListLine(const ReportFile& file)
{
    return file.excluded ? QStringLiteral(" [ EXCLUDED ] ") + file.path : file.path;
}

DetailsButtons ButtonStates(const ReportFile* selected)
{
    DetailsButtons buttons;
    // The label follows the excluded mark even if the button ends up disabled. A null selection
    // gets the Exclude text without being dereferenced.
    buttons.excludeText = selected && selected->excluded ? QStringLiteral("&Include File") : QStringLiteral("&Exclude File");
    const QString extension = selected ? FileExtension(selected->path) : QString();
    if (extension.isEmpty()) return buttons;
    buttons.excludeEnabled = InList(extension, kExcludable);
    buttons.previewEnabled = InList(extension, kPreviewable);
    return buttons;
}

TextEncoding DetectEncoding(const QByteArray& data)
{
    // At most 32 bytes are examined, so a byte above 0x7F further on does not stop a file from
    // counting as ASCII.
    const QByteArray head = data.left(32);
    if (head.size() < 3) return TextEncoding::Unrecognised;
    // char may be signed, and then 0xEF would compare as a negative number and no mark would
    // match.
    const auto byte = [&](int i) { return static_cast<unsigned char>(head[i]); };
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return TextEncoding::Utf8;
    if (byte(0) == 0xFF && byte(1) == 0xFE) return TextEncoding::Utf16LE;
    if (byte(0) == 0xFE && byte(1) == 0xFF) return TextEncoding::Utf16BE;
    // ASCII needs at least 20 bytes: 19 plain letters give Unrecognised, 20 give Ascii.
    // PreviewText shows both the same way.
    if (head.size() >= 20) {
        bool ascii = true;
        for (int i = 0; i < head.size() && ascii; ++i) ascii = byte(i) < 0x80;
        if (ascii) return TextEncoding::Ascii;
    }
    return TextEncoding::Unrecognised;
}

QString PreviewText(const QByteArray& data)
{
    const TextEncoding encoding = DetectEncoding(data);
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        QString text;
        text.reserve(data.size() / 2);
        // Starts behind the two mark bytes and drops an odd byte at the end. FF FE 41 00 gives a =
        // 0x41 and b = 0, so 0x0041, "A"; FE FF 00 41 gives the same through the other branch.
        for (int i = 2; i + 1 < data.size(); i += 2) {
            const auto a = static_cast<unsigned char>(data[i]);
            const auto b = static_cast<unsigned char>(data[i + 1]);
            text += QChar(encoding == TextEncoding::Utf16LE ? static_cast<char16_t>(a | b << 8)
                                                            : static_cast<char16_t>(b | a << 8));
        }
        return text;
    }
    // Latin-1 has a character for each byte value, so bytes that are not valid UTF-8 cannot make
    // the conversion fail.
    return QString::fromLatin1(data);
}

QString HexLine(const QByteArray& data, std::int64_t offset)
{
    QString hex, characters;
    for (int i = 0; i < kBytesPerLine; ++i) {
        // Fifteen separators, one of them the wider " - " in the middle, make the hex part 49
        // characters wide. With two spaces and 16 characters each line is 67 long.
        if (i > 0) hex += i == 8 ? QStringLiteral(" - ") : QStringLiteral(" ");
        const std::int64_t at = offset + i;
        if (at < data.size()) {
            // Unsigned, so that 0x80 prints as "80" and not sign-extended.
            const auto byte = static_cast<unsigned char>(data[static_cast<int>(at)]);
            hex += QString::asprintf("%02X", byte);
            characters += byte < 32 || byte > 126 ? QChar(u'.') : QChar(byte);
        } else {
            // Blanks take the place of bytes past the end, which keeps the character column of a
            // short last line aligned with the lines above.
            hex += QStringLiteral("  ");
            characters += u' ';
        }
    }
    return hex + QStringLiteral("  ") + characters;
}

std::int64_t HexPosition::Last() const
{
    // With a first offset of 32, 12 lines and 100 bytes this is min(224, 100) - 1 = 99. A length
    // of 0 would give -1; PreviewHex opens no view for an empty file.
    return std::min<std::int64_t>(m_first + std::int64_t{m_lines} * kBytesPerLine, m_length) - 1;
}

QString HexPosition::Text() const
{
    // The third number is the length, one past the last offset: 256 bytes in 12 lines start as
    // "00000000 to 000000BF of 00000100".
    return QString::asprintf("Showing bytes %08llX to %08llX of %08llX (hexadecimal)", static_cast<unsigned long long>(m_first),
                             static_cast<unsigned long long>(Last()), static_cast<unsigned long long>(m_length));
}

void HexPosition::LineUp() { m_first = m_first <= kBytesPerLine ? 0 : m_first - kBytesPerLine; }

void HexPosition::LineDown()
{
    // Moves only while another line with at least one byte follows. With 40 bytes the offset goes
    // 0, 16, 32 and stays there.
    if (m_first < m_length - kBytesPerLine) m_first += kBytesPerLine;
}

void HexPosition::PageUp()
{
    const std::int64_t page = std::int64_t{m_lines} * kBytesPerLine;
    m_first = m_first <= page ? 0 : m_first - page;
}

void HexPosition::PageDown()
{
    const std::int64_t page = std::int64_t{m_lines} * kBytesPerLine;
    // A page is skipped only if data remains behind it. With 500 bytes and 12 lines of 16 the
    // offset goes 0, 192, 384, and the last page is partly blank.
    if (m_first < m_length - page) m_first += page;
}

std::vector<std::pair<QString, QString>> FilesInUse(const std::vector<ReportFile>& files,
                                                    const std::vector<TopWindow>& windows)
{
    // Holds copies of the strings, since CheckOpenFiles passes the window list as a temporary that
    // is gone when the result is read.
    std::vector<std::pair<QString, QString>> inUse;
    for (const ReportFile& file : files) {
        const TopWindow* window = FindWindowWithTitle(windows, FileNamePart(file.path));
        if (!window) continue;
        // Just the one window found for the file is judged; if it is one of these viewers, the
        // file does not count as in use.
        if (window->title.contains(QLatin1String("Windows Photo Viewer")) || window->title.contains(QLatin1String("Notepad")))
            continue;
        inUse.emplace_back(file.path, window->title);
    }
    return inUse;
}

// ---- the details dialog

void SenderUi::ShowDetails()
{
    DetailsDialog dialog(*this);
    dialog.Run();
}

DetailsDialog::DetailsDialog(SenderUi& ui) : ReportDialog(ui, IDD_DETAILS), m_state(ui.State())
{
    AddText(IDC_TEXT, QStringLiteral("The error report contains the following information.  Click OK when you are done "
                                     "viewing the report."));
    auto* box = new QPlainTextEdit(this);
    box->setObjectName(ControlName(IDC_TEXTBOX));
    box->setReadOnly(true);
    box->setPlainText(DetailsText(m_state));
    Content()->addWidget(box, 1);
    auto* label = new QLabel(QStringLiteral("Files To Include Or Exclude From Report:"), this);
    label->setTextFormat(Qt::PlainText);
    Content()->addWidget(label);
    m_list = new QListWidget(this);
    m_list->setObjectName(ControlName(IDC_FILELIST));
    // Adds one row per report file in order; the row lookups below depend on it.
    for (const ReportFile& file : m_state.reportFiles) m_list->addItem(DetailsListLine(file));
    Content()->addWidget(m_list, 1);
    m_exclude = AddButton(IDC_EXCLUDE, QStringLiteral("&Exclude File"));
    m_preview = AddButton(IDC_PREVIEW, QStringLiteral("&Preview File"));
    QPushButton* ok = AddButton(IDOK, QStringLiteral("&OK"), true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_exclude, &QPushButton::clicked, this, [this] { ToggleExcluded(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { Preview(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // Selecting a row fires UpdateButtons through the signal. An empty list fires nothing, so the
    // direct call below sets the buttons in that case.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    UpdateButtons();
}

DetailsDialog::~DetailsDialog() = default;

void DetailsDialog::UpdateButtons()
{
    // currentRow() is -1 without a selection; the null pointer then disables both buttons.
    const int row = m_list->currentRow();
    const ReportFile* selected =
        row >= 0 && row < static_cast<int>(m_state.reportFiles.size()) ? &m_state.reportFiles[static_cast<std::size_t>(row)]
                                                                       : nullptr;
    const DetailsButtons buttons = ButtonStates(selected);
    m_exclude->setText(buttons.excludeText);
    m_exclude->setEnabled(buttons.excludeEnabled);
    m_preview->setEnabled(buttons.previewEnabled);
}

void DetailsDialog::ToggleExcluded()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_state.reportFiles.size())) return;
    ReportFile& file = m_state.reportFiles[static_cast<std::size_t>(row)];
    // Written straight into the shared state, so there is nothing left to apply, or to undo, when
    // the dialog closes.
    file.excluded = !file.excluded;
    m_list->item(row)->setText(DetailsListLine(file));
    m_list->setCurrentRow(row);
    // Selecting the row that is already current emits no signal, so the label swap between Exclude
    // and Include needs this call.
    UpdateButtons();
}

void DetailsDialog::Preview()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_state.reportFiles.size())) return;
    // Below the viewers from now on; the widget's own flags are left alone,
    // since changing them hides the dialog and ends its modal run.
    if (QWindow* window = windowHandle()) window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
    const QString path = m_state.reportFiles[static_cast<std::size_t>(row)].path;
    const std::vector<TopWindow> windows = ListTopWindows();
    // A window that already carries the file's name is brought forward instead of opening a second
    // view.
    if (const TopWindow* window = FindWindowWithTitle(windows, FileNamePart(path))) {
        RaiseTopWindow(window->id);
        return;
    }
    const QString extension = FileExtension(path);
    if (InList(extension, kTextPreview)) PreviewText(path);
    else if (extension.compare(QLatin1String("dmp"), Qt::CaseInsensitive) == 0) PreviewHex(path);
    else PreviewExternal(path);
}

void DetailsDialog::PreviewText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_ui.ShowError(QStringLiteral("Unable to load file for text preview."));
        return;
    }
    const QByteArray data = file.readAll();
    // The qualifier is needed because the member of the same name hides the free function that
    // decodes the bytes.
    m_ui.ShowTextBox(QStringLiteral("Preview of ") + path + QStringLiteral("\nPress OK when done viewing."),
                     vtcrash::PreviewText(data), true, true, this);
}

void DetailsDialog::PreviewHex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_ui.ShowError(QStringLiteral("Unable to load file for hex preview."));
        return;
    }
    QByteArray data = file.readAll();
    // An empty file opens no view and shows no message.
    if (data.isEmpty()) return;
    HexViewDialog view(m_ui, path, std::move(data), this);
    view.Run();
}

void DetailsDialog::PreviewExternal(const QString& path)
{
    const QByteArray local = path.toLocal8Bit();
    struct stat info {};
    // A file that cannot be examined or has no write bit skips this step and goes to the viewer as
    // it is. It is not recorded either, so done() leaves its mode alone.
    if (::stat(local.constData(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
        // 07777 strips the file type from st_mode, and the second mask clears all three write
        // bits: 0100644 becomes 0444.
        if (::chmod(local.constData(), info.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            // Recorded only after chmod succeeded, and once per path. If the launch below fails,
            // the entry stays until done() handles it.
            if (std::find(m_protected.begin(), m_protected.end(), path) == m_protected.end()) m_protected.push_back(path);
        }
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        m_ui.ShowError(QStringLiteral("Failed launching preview for \"") + path + u'"');
        return;
    }
    WaitOneSecond();
    UpdateButtons();
}

// Returns true if nothing stands in the way of closing. After a warning it returns false even if
// the user has closed the windows meanwhile, so the next attempt to close makes a fresh check.
bool DetailsDialog::CheckOpenFiles()
{
    const auto inUse = FilesInUse(m_state.reportFiles, ListTopWindows());
    if (inUse.empty()) return true;
    QString title, text;
    if (inUse.size() == 1) {
        title = QStringLiteral("File In Use");
        text = QStringLiteral("Windows indicates that the file \"") + inUse[0].first +
               QStringLiteral("\" is still in use.  This file is needed for the error report.  ") +
               QStringLiteral("Please close the following window before continuing:\r\n\r\n  ") + inUse[0].second;
    } else {
        title = QStringLiteral("Files In Use");
        text = QStringLiteral("Windows indicates that some of the files needed for the error report are still in use.  ") +
               QStringLiteral("Please close the following windows before continuing:\r\n\r\n");
        for (const auto& file : inUse) text += QStringLiteral(" * ") + file.second + QStringLiteral("\r\n");
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    // The window titles come from other programs, and any markup in them must show as plain
    // characters.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    WaitOneSecond();
    return false;
}

void DetailsDialog::done(int result)
{
    // QDialog sends accept and reject through done(), so OK, Escape and the close button all meet
    // this check. Returning here leaves the dialog open and the previewed files read-only.
    if (!m_state.Flag(QStringLiteral("NOWARNONOPENFILES")) && !CheckOpenFiles()) return;
    // Only what the previews made read-only becomes writable again; the
    // report files are otherwise left as they were.
    for (const QString& path : m_protected) {
        const QByteArray local = path.toLocal8Bit();
        struct stat info {};
        // The mode is read afresh and only the owner's write bit is added, 0444 becoming 0644. A
        // file that has vanished is skipped.
        if (::stat(local.constData(), &info) == 0) ::chmod(local.constData(), (info.st_mode & 07777) | S_IWUSR);
    }
    m_protected.clear();
    ReportDialog::done(result);
}

// ---- the hex view

HexViewDialog::HexViewDialog(SenderUi& ui, const QString& path, QByteArray data, QWidget* owner)
    : ReportDialog(ui, IDD_HEXVIEW, owner),
      m_data(std::move(data)),
      m_position(m_data.size(), [] {
          // Counts the whole lines that fit the view: at a line height of 16 pixels, 205 / 16 =
          // 12. m_data is declared before m_position in the class, so its size is already known
          // here.
          const QFontMetrics metrics(FixedPitchFont());
          const int height = metrics.height() > 0 ? metrics.height() : 16;
          return DialogUnits(317, 126).height() / height;
      }())
{
    AddText(IDC_TEXT, QStringLiteral("Preview of ") + path + QStringLiteral("\nPress OK when done viewing."));
    auto* frame = new QHBoxLayout;
    m_view = new HexView(m_data, m_position, this);
    frame->addWidget(m_view);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(ControlName(IDC_HEXSCROLL));
    m_scroll->setRange(0, static_cast<int>(std::min<std::int64_t>(m_data.size() / 16, INT32_MAX)));
    frame->addWidget(m_scroll);
    Content()->addLayout(frame);
    m_positionText = AddText(IDC_POSITION, QString());
    QPushButton* ok = AddButton(IDOK, QStringLiteral("&OK"), true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // actionTriggered arrives before the bar takes over its new value, so HexPosition can decide
    // where the view lands and Refresh() can correct the slider.
    connect(m_scroll, &QScrollBar::actionTriggered, this, [this](int action) { Scroll(action); });
    Refresh();
}

void HexViewDialog::Scroll(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: m_position.LineUp(); break;
    case QAbstractSlider::SliderSingleStepAdd: m_position.LineDown(); break;
    case QAbstractSlider::SliderPageStepSub: m_position.PageUp(); break;
    case QAbstractSlider::SliderPageStepAdd: m_position.PageDown(); break;
    case QAbstractSlider::SliderToMinimum: m_position.Top(); break;
    case QAbstractSlider::SliderToMaximum: m_position.Bottom(); break;
    // sliderPosition() already holds the dragged place, while value() still has the old one.
    case QAbstractSlider::SliderMove: m_position.Thumb(m_scroll->sliderPosition()); break;
    default: return;
    }
    Refresh();
}

void HexViewDialog::Refresh()
{
    // Setting the slider can trigger actionTriggered again and lead back into Scroll(); the
    // blocker prevents that until the function ends.
    const QSignalBlocker block(m_scroll);
    m_scroll->setSliderPosition(static_cast<int>(m_position.First() / 16));
    m_positionText->setText(m_position.Text());
    // The view reads m_position by reference, so a repaint is all it needs.
    m_view->update();
}

}  // namespace vtcrash
