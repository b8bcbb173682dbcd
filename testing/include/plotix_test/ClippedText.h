// Texts that the user reads only in part: a control whose text is taller
// or wider than the control (labels, buttons, check boxes, radio buttons
// and group box titles; the texts of edits, lists and combo boxes scroll).
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <string>

namespace plotix_test {

// The text as the user reads it: without the mnemonic marks.
inline QString ShownText(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return text;
}

// A control whose text is taller or wider than the control: the user
// reads only part of it (labels, buttons, check boxes, radio buttons and
// group box titles; the texts of edits, lists and combo boxes scroll).
inline std::string ClippedText(QWidget* w)
{
    const QFontMetrics fm(w->font());
    QString text;
    QRect room;
    int flags = 0;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return {};
        room = label->contentsRect();
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            doc.setHtml(label->text());
            if (label->wordWrap()) doc.setTextWidth(room.width());
            const QSize need = doc.size().toSize();
            if (need.height() <= room.height() + 1 && need.width() <= room.width() + 1) return {};
            return "QLabel \"" + doc.toPlainText().toStdString() + "\" (" + std::to_string(need.width()) + "x" +
                   std::to_string(need.height()) + " in " + std::to_string(room.width()) + "x" +
                   std::to_string(room.height()) + ");";
        }
        text = label->text();
        // a label with a buddy shows its mnemonic underlined, without the mark
        flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0) |
                (label->buddy() ? Qt::TextShowMnemonic : 0);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty()) return {};
        text = ShownText(box->title());
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        opt.textAlignment = box->alignment();
        opt.lineWidth = 1;
        room = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        // the label rectangle is made to fit its text: it must lie within the box
        if (room.right() <= box->rect().right() && room.left() >= 0) return {};
        return "\"" + text.toStdString() + "\" is wider than its group box;";
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty() || qobject_cast<QToolButton*>(w)) return {};
        text = ShownText(button->text());
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        const QStyle::SubElement contents = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                            : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                             : QStyle::SE_PushButtonContents;
        room = button->style()->subElementRect(contents, &opt, button);
        if (contents == QStyle::SE_PushButtonContents && !button->icon().isNull())
            room.setLeft(room.left() + button->iconSize().width() + 4);
        flags = Qt::AlignCenter | Qt::TextSingleLine;
    } else {
        return {};
    }
    const QRect need = fm.boundingRect(room, flags, text);
    if (need.height() <= room.height() && need.width() <= room.width()) return {};
    return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\" (" +
           std::to_string(need.width()) + "x" + std::to_string(need.height()) + " in " + std::to_string(room.width()) +
           "x" + std::to_string(room.height()) + ");";
}

// Every clipped text of the controls that show in the window, each as
// ' in "<title>": <control> "<text>" (<needed> in <room>);'; empty when
// all are read whole.
inline std::string ClippedTexts(QWidget* window)
{
    std::string faults;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && !w->isWindow() && w->window() == window) {
            const std::string clipped = ClippedText(w);
            if (!clipped.empty()) faults += " in \"" + window->windowTitle().toStdString() + "\": " + clipped;
        }
    return faults;
}

}  // namespace plotix_test
