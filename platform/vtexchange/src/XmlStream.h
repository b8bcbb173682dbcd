// XML read as its bytes come, piece by piece from an archive's part or a
// file: the memory of a piece whatever the document's size.
#pragma once

#include <QXmlStreamReader>

#include <cstddef>
#include <functional>

namespace vtio::detail {

// Where the bytes come from: it fills the buffer and gives how many bytes
// it put there, 0 at the end and less than 0 when they cannot be read.
using XmlSource = std::function<long(char* buffer, std::size_t size)>;

// Reads the document through the reader, handing each token to `take`
// (whose false stops the reading). True when the document came whole to
// its end; else the reader's error says why, or `readFailed` that the
// source failed, or neither: `take` stopped it.
//
// The reader holds a token whole before it hands it on, a text of
// gigabytes too. With `maxToken` (not 0), a token that takes more than so
// many bytes of the document (give or take a piece) stops the reading
// before it is held whole, as the reader's error QXmlStreamReader::CustomError.
bool StreamXml(QXmlStreamReader& xml, const XmlSource& source, const std::function<bool(const QXmlStreamReader&)>& take,
               bool& readFailed, std::size_t maxToken = 0);

}  // namespace vtio::detail
