// The text editor of the formatted-text table: a rich-text box with the
// face, size and style of the selection, a symbol face, and the owner's
// colour and background choices.
#include <textlayoutctl/MTXDocument.h>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <mfc/QtText.h>

namespace tlx {

namespace {

// The static is built on the first call, so an editor can be installed during another file's
// static initialisation. An empty function means that Edit opens the built-in dialog.
MTXEditor& InstalledEditor()
{
    static MTXEditor editor;
    return editor;
}

using mfc::ToQ;

using mfc::FromQ;

// Turns an element's format into Qt's; ElementOf is the way back. Both must cover the same
// properties, or a format is lost when a text is edited.
QTextCharFormat FormatOf(const CString& face, double size, DWORD style, const shr::Color4b& color)
{
    QTextCharFormat f;
    f.setFontFamily(ToQ(face));
    // A size of zero or less stays unset in the format; ElementOf then reads 0 from it and takes
    // the fallback's size.
    if (size > 0) f.setFontPointSize(size);
    f.setFontWeight((style & CMTXElement::STYLE_BOLD) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style & CMTXElement::STYLE_ITALIC);
    f.setFontUnderline(style & CMTXElement::STYLE_UNDERLINE);
    f.setFontStrikeOut(style & CMTXElement::STYLE_STRIKEOUT);
    f.setForeground(QColor(color.r, color.g, color.b, color.a));
    return f;
}

// Starts from the fallback, so a face, size or colour that the format does not carry comes from
// the owner's default font. The style is built anew from the format alone.
CMTXElement ElementOf(char16_t ch, const QTextCharFormat& f, const CMTXElement& fallback)
{
    CMTXElement e = fallback;
    e.m_char = ch;
    if (!f.fontFamily().isEmpty()) e.m_face = FromQ(f.fontFamily());
    if (f.fontPointSize() > 0) e.m_size = f.fontPointSize();
    e.m_style = 0;
    // The table knows only bold or not: weights from Bold upward set the bit, lighter ones such as
    // DemiBold do not.
    if (f.fontWeight() >= QFont::Bold) e.m_style |= CMTXElement::STYLE_BOLD;
    if (f.fontItalic()) e.m_style |= CMTXElement::STYLE_ITALIC;
    if (f.fontUnderline()) e.m_style |= CMTXElement::STYLE_UNDERLINE;
    if (f.fontStrikeOut()) e.m_style |= CMTXElement::STYLE_STRIKEOUT;
    // Without the property, foreground() gives a default brush, which is black; the test keeps the
    // fallback's colour in that case.
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        const QColor c = f.foreground().color();
        e.m_color = shr::Color4b(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
                                 static_cast<BYTE>(c.blue()), static_cast<BYTE>(c.alpha()));
    }
    return e;
}

// Edits a QTextDocument filled from the table, not the table itself: the characters reach m_text
// only through TakeResult, so cancelling leaves them as they were. The choosers are different, as
// they call the owner's hooks on m_text at once. The toolbar and the text box update each other: a
// tool merges one property into the text, and a change of the current format comes back through
// Show.
class EditDialog : public QDialog {
public:
    EditDialog(CMTXArray& text, const CString& symbolFace, int options, bool defaultFont) : m_text(text)
    {
        setWindowTitle(QStringLiteral("Edit Text"));
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QHBoxLayout;
        m_face = new QFontComboBox(this);
        m_size = new QDoubleSpinBox(this);
        m_size->setRange(1, 720);
        m_size->setDecimals(1);
        bar->addWidget(m_face);
        bar->addWidget(m_size);
        m_bold = Toggle(bar, QStringLiteral("B"));
        m_italic = Toggle(bar, QStringLiteral("I"));
        m_underline = Toggle(bar, QStringLiteral("U"));
        m_strike = Toggle(bar, QStringLiteral("S"));
        if (!symbolFace.IsEmpty()) {
            auto* symbol = Button(bar, QStringLiteral("Symbol"));
            // The button inserts nothing: it sets the symbol face on the selection and on what is
            // typed next.
            connect(symbol, &QToolButton::clicked, this, [this, face = ToQ(symbolFace)] {
                QTextCharFormat f;
                f.setFontFamily(face);
                Merge(f);
            });
        }
        // The options are bits, so 3 offers both colour buttons and 0 neither.
        if (options & 1) {
            auto* color = Button(bar, QStringLiteral("Color..."));
            // The anchor is set first because the owner's chooser may ask for it, through
            // GetChooserAnchor, while ChooseColor runs.
            connect(color, &QToolButton::clicked, this, [this, color] {
                AnchorChoosersUnder(color);
                ChooseColor();
            });
        }
        if (options & 2) {
            auto* back = Button(bar, QStringLiteral("Background..."));
            connect(back, &QToolButton::clicked, this, [this, back] {
                AnchorChoosersUnder(back);
                m_text.ChooseBackgroundColor();
            });
        }
        layout->addLayout(bar);

        m_edit = new QTextEdit(this);
        // Pasted text arrives plain and takes the format at the cursor, so no pictures or tables,
        // which an element could not hold, come in by pasting.
        m_edit->setAcceptRichText(false);
        // The document is filled before the signals are connected, so filling it does not run the
        // handlers below.
        ToDocument(text, *m_edit->document());
        // An empty table has no character to carry a font, so the default goes in as the current
        // format, which the first typed text takes.
        if (text.IsEmpty() && defaultFont) {
            MTXDefaultFont font;
            text.GetDefaultFont(font);
            shr::Color4b color;
            color.SetARGB(font.color);
            m_edit->setCurrentCharFormat(FormatOf(font.face, font.height, font.style, color));
        }
        layout->addWidget(m_edit);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);

        // This handler and those below also run when Show sets the tools. The m_updating test
        // keeps such a change from being merged into the text, where it would give a mixed
        // selection one face or size.
        connect(m_face, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
            if (m_updating) return;
            QTextCharFormat c;
            c.setFontFamily(f.family());
            Merge(c);
        });
        connect(m_size, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
            if (m_updating) return;
            QTextCharFormat c;
            c.setFontPointSize(v);
            Merge(c);
        });
        connect(m_bold, &QToolButton::toggled, this, [this](bool on) {
            QTextCharFormat c;
            c.setFontWeight(on ? QFont::Bold : QFont::Normal);
            if (!m_updating) Merge(c);
        });
        connect(m_italic, &QToolButton::toggled, this, [this](bool on) {
            QTextCharFormat c;
            c.setFontItalic(on);
            if (!m_updating) Merge(c);
        });
        connect(m_underline, &QToolButton::toggled, this, [this](bool on) {
            QTextCharFormat c;
            c.setFontUnderline(on);
            if (!m_updating) Merge(c);
        });
        connect(m_strike, &QToolButton::toggled, this, [this](bool on) {
            QTextCharFormat c;
            c.setFontStrikeOut(on);
            if (!m_updating) Merge(c);
        });
        connect(m_edit, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) { Show(f); });
        // The signal reports only changes, so the tools are set once by hand to the format the
        // dialog opens with.
        Show(m_edit->currentCharFormat());
        // what the user types goes into the text
        m_edit->setFocus(Qt::OtherFocusReason);
    }

    // Called after the dialog has been accepted, and so after accept() has checked the length.
    void TakeResult() { FromDocument(*m_edit->document(), m_text); }

    // A text past the table's limit is refused here, while it can still be shortened.
    void accept() override
    {
        // Each block ends in a line end but the last: the table's length.
        const QTextDocument& doc = *m_edit->document();
        // characterCount() also counts the separator that closes the last block. An empty document
        // gives 1, hence 0 elements; "ab" and "cd" in two blocks give 6, hence the 5 elements that
        // FromDocument makes: four letters and one line end.
        const auto count = static_cast<ULONGLONG>(doc.characterCount() - 1);
        if (count > CMTXArray::kMaxElements) {
            QMessageBox::warning(this, windowTitle(),
                                 ToQ(CMTXArray::TooLongMessage(count)) + QStringLiteral(" Please shorten it."));
            return;
        }
        QDialog::accept();
    }

private:
    QToolButton* Button(QHBoxLayout* bar, const QString& text)
    {
        auto* b = new QToolButton(this);
        b->setText(text);
        bar->addWidget(b);
        return b;
    }
    QToolButton* Toggle(QHBoxLayout* bar, const QString& text)
    {
        QToolButton* b = Button(bar, text);
        b->setCheckable(true);
        return b;
    }
    // Gives the button's rectangle in screen coordinates, right and bottom exclusive: a button of
    // 60 by 20 at (100, 200) gives 100, 200, 160, 220.
    void AnchorChoosersUnder(const QWidget* button)
    {
        const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
        m_text.SetChooserAnchor(
            RECT{topLeft.x(), topLeft.y(), topLeft.x() + button->width(), topLeft.y() + button->height()});
    }
    // Changes only the properties set in f, so callers pass a format holding just one: making a
    // selection bold keeps its different faces and colours. The second merge also sets the format
    // for what is typed next, which matters when nothing is selected.
    void Merge(const QTextCharFormat& f)
    {
        QTextCursor cursor = m_edit->textCursor();
        if (cursor.hasSelection()) cursor.mergeCharFormat(f);
        m_edit->mergeCurrentCharFormat(f);
    }
    // Copies a format into the tools with m_updating set, so that their signals do not write it
    // back into the text.
    void Show(const QTextCharFormat& f)
    {
        m_updating = true;
        m_face->setCurrentFont(QFont(f.fontFamily()));
        // The box holds 1 to 720 with one decimal. A text size of 0.5 shows as 1.0, but stays 0.5
        // in the text until the user changes the box.
        if (f.fontPointSize() > 0) m_size->setValue(f.fontPointSize());
        m_bold->setChecked(f.fontWeight() >= QFont::Bold);
        m_italic->setChecked(f.fontItalic());
        m_underline->setChecked(f.fontUnderline());
        m_strike->setChecked(f.fontStrikeOut());
        m_updating = false;
    }
    // The current colour goes to the owner's hook as the starting value and the choice comes back
    // in the same variable. When the hook answers false, nothing is merged.
    void ChooseColor()
    {
        const QColor c = m_edit->currentCharFormat().foreground().color();
        DWORD argb = shr::Color4b(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
                                  static_cast<BYTE>(c.blue()), static_cast<BYTE>(c.alpha()))
                         .GetARGB();
        if (!m_text.ChooseColor(0, argb)) return;
        shr::Color4b chosen;
        chosen.SetARGB(argb);
        QTextCharFormat f;
        f.setForeground(QColor(chosen.r, chosen.g, chosen.b, chosen.a));
        Merge(f);
    }

    CMTXArray& m_text;
    QTextEdit* m_edit = nullptr;
    QFontComboBox* m_face = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QToolButton* m_strike = nullptr;
    // True while Show sets the tools; their handlers then leave the text alone.
    bool m_updating = false;
};

}  // namespace

void SetEditor(MTXEditor editor) { InstalledEditor() = std::move(editor); }

void ToDocument(const CMTXArray& text, QTextDocument& doc)
{
    doc.clear();
    QTextCursor cursor(&doc);
    for (INT_PTR i = 0; i < text.GetSize(); ++i) {
        const CMTXElement& e = text[i];
        // A "\r\n" pair thus makes one paragraph break, and FromDocument writes that break as "\n"
        // alone: "a\r\nb" goes in as four elements and comes back as three.
        if (e.m_char == u'\r') continue;
        const QTextCharFormat f = FormatOf(e.m_face, e.m_size, e.m_style, e.m_color);
        if (e.m_char == u'\n') {
            // The break's own format becomes the new block's character format, where FromDocument
            // finds it again. An empty line needs it, as its height is taken from the font of its
            // break.
            cursor.insertBlock(QTextBlockFormat(), f);
            continue;
        }
        cursor.insertText(QString(QChar(e.m_char)), f);
    }
}

void FromDocument(const QTextDocument& doc, CMTXArray& text)
{
    // The new content is collected in a copy, so the table stays whole while the document is read.
    CMTXArray result(text);
    result.RemoveAll();
    MTXDefaultFont font;
    text.GetDefaultFont(font);
    CMTXElement fallback;
    fallback.m_face = font.face;
    fallback.m_size = font.height;
    fallback.m_style = font.style;
    fallback.m_color.SetARGB(font.color);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // The break goes before each block but the first, so three blocks give two breaks and an
        // empty document gives no elements.
        if (block != doc.begin()) result.Add(ElementOf(u'\n', block.charFormat(), fallback));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QString s = fragment.text();
            for (QChar c : s) result.Add(ElementOf(c.unicode(), fragment.charFormat(), fallback));
        }
    }
    // Only the elements are exchanged, which is how alignment, justification and the owner's data
    // stay.
    text.RemoveAll();
    for (INT_PTR i = 0; i < result.GetSize(); ++i) text.Add(result[i]);
}

bool CMTXArray::Edit(const CString& symbolFace, int options, bool defaultFont)
{
    // An installed editor changes the table directly, so a copy is kept to put back if the result
    // is too long. When the editor itself returns false, the table stays as it left it.
    if (const MTXEditor& editor = InstalledEditor()) {
        const CMTXArray before(*this);
        if (!editor(*this, symbolFace, options, defaultFont)) return false;
        if (static_cast<ULONGLONG>(GetSize()) <= kMaxElements) return true;
        *this = before;
        return false;
    }
    // The dialog needs the widgets' application; without one nothing is edited.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    EditDialog dialog(*this, symbolFace, options, defaultFont);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.TakeResult();
    return true;
}

}  // namespace tlx
