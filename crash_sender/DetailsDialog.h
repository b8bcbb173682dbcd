// The report details dialog (108): what a report holds, its files with
// their excluded marks, and previews: text files (and XML/HTML) in the
// program's text view, minidumps in the hex view (109), pictures in the
// desktop's viewer. On closing it warns about report files still open in
// other windows (found by their names in window titles).
#pragma once

#include "Dialogs.h"
#include "TopWindows.h"

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

class QListWidget;
class QScrollBar;

namespace vtcrash {

// The text box of the details dialog.
QString DetailsText(const SenderState& state);

// The list line of a report file.
QString DetailsListLine(const ReportFile& file);

// The text after the path's last ".", or empty.
QString FileExtension(const QString& path);
QString FileNamePart(const QString& path);

struct DetailsButtons {
    QString excludeText;
    bool excludeEnabled = false;
    bool previewEnabled = false;
};
DetailsButtons ButtonStates(const ReportFile* selected);

enum class TextEncoding { Unrecognised, Utf8, Utf16LE, Utf16BE, Ascii };
TextEncoding DetectEncoding(const QByteArray& data);

// The text a preview shows: UTF-16 after its byte-order mark, every other
// encoding one character per byte.
QString PreviewText(const QByteArray& data);

// One line of the hex view: 16 bytes from `offset` (fewer at the end).
QString HexLine(const QByteArray& data, std::int64_t offset);

// The hex view's first offset and the scroll actions that move it.
class HexPosition {
public:
    HexPosition(std::int64_t length, int lines) : m_length(length), m_lines(lines) {}
    std::int64_t First() const { return m_first; }
    std::int64_t Last() const;  // the last offset shown
    int Lines() const { return m_lines; }
    QString Text() const;       // "Showing bytes ... (hexadecimal)"
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void Top() { m_first = 0; }
    void Bottom() { m_first = m_length / 16 * 16; }
    void Thumb(std::int64_t position) { m_first = position * 16; }

private:
    std::int64_t m_length;
    int m_lines;
    std::int64_t m_first = 0;
};

// Report files whose name shows in the title of a window that is not one of
// the previews' viewers, with that window's title.
std::vector<std::pair<QString, QString>> FilesInUse(const std::vector<ReportFile>& files,
                                                    const std::vector<TopWindow>& windows);

class DetailsDialog : public ReportDialog {
public:
    explicit DetailsDialog(SenderUi& ui);
    ~DetailsDialog() override;

    void done(int result) override;
    void Preview();
    void ToggleExcluded();
    void UpdateButtons();
    QListWidget* List() const { return m_list; }

    // Files made read-only for an external viewer; made writable again on close.
    const std::vector<QString>& ProtectedFiles() const { return m_protected; }

private:
    void PreviewText(const QString& path);
    void PreviewHex(const QString& path);
    void PreviewExternal(const QString& path);
    bool CheckOpenFiles();

    SenderState& m_state;
    QListWidget* m_list;
    QPushButton* m_exclude;
    QPushButton* m_preview;
    std::vector<QString> m_protected;
};

// The hex view (109) of a file's bytes.
class HexViewDialog : public ReportDialog {
public:
    HexViewDialog(SenderUi& ui, const QString& path, QByteArray data, QWidget* owner);
    const HexPosition& Position() const { return m_position; }
    void Scroll(int action);

private:
    void Refresh();

    QByteArray m_data;
    HexPosition m_position;
    QWidget* m_view;
    QScrollBar* m_scroll;
    QLabel* m_positionText;
};

}  // namespace vtcrash
