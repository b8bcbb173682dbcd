// The formatted-text table as a rich-text document, for the text editor.
#pragma once

#include <textlayoutctl/MTXArray.h>

class QTextDocument;

namespace tlx {

// Replaces the document's content by the table's characters, each with
// its face, size, style and colour; line breaks become paragraphs.
void ToDocument(const CMTXArray& text, QTextDocument& doc);
// Replaces the table's characters by the document's; alignment,
// justification and the owner's data stay.
void FromDocument(const QTextDocument& doc, CMTXArray& text);

}  // namespace tlx
