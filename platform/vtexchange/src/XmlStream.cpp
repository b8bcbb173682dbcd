#include "XmlStream.h"

#include <vector>

namespace vtio::detail {

namespace {

// The bytes given to the reader at a time.
constexpr std::size_t kXmlPiece = 1 << 16;

}  // namespace

bool StreamXml(QXmlStreamReader& xml, const XmlSource& source, const std::function<bool(const QXmlStreamReader&)>& take,
               bool& readFailed, std::size_t maxToken)
{
    readFailed = false;
    std::vector<char> buffer(kXmlPiece);
    bool ended = false;
    std::size_t pending = 0;  // bytes given since the last token: all of the token being read
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndDocument) return true;
        if (token != QXmlStreamReader::Invalid) {
            pending = 0;
            if (!take(xml)) return false;
            continue;
        }
        // more of the document is wanted, as long as the source gives it
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended) return false;
        if (maxToken != 0 && pending > maxToken) {
            xml.raiseError(QStringLiteral("a token passes %1 MiB").arg((maxToken + (1 << 20) - 1) >> 20));
            return false;
        }
        const long n = source(buffer.data(), buffer.size());
        if (n > 0) {
            xml.addData(QByteArray(buffer.data(), static_cast<int>(n)));
            pending += static_cast<std::size_t>(n);
        }
        readFailed = n < 0;
        ended = n <= 0;
        if (readFailed) return false;
    }
}

}  // namespace vtio::detail
