// The upload form and the report server's Base64, read back by Python's
// mail parser (tests/data/form_parts.py) and by a decoder written here from
// the rule: four characters make v = c0 + 64 c1 + 4096 c2 + 262144 c3, and
// the bytes are v's low, middle and high byte.
#include "FormEncoder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vtcrash;
using vtcrash_test::ReferenceDecode;

namespace {

// Encodes into a buffer of exactly the announced length plus one byte for the closing zero, so a
// length that is too small shows up as a failure. The zero is not counted in written.
std::string Encode(const std::string& input)
{
    std::vector<char> out(ReportBase64Length(input.size()) + 1);
    std::size_t written = 0;
    if (!ReportBase64Encode(input.data(), input.size(), out.data(), out.size(), written)) return "<failed>";
    EXPECT_EQ(out[written], '\0');
    return std::string(out.data(), written);
}

// Stands in for the encoder's random source with 1, 2, 3 and so on. The count runs on for the
// whole process, so a test that expects certain numbers depends on nobody having drawn before it.
int SequenceRandom()
{
    static int next = 0;
    return ++next;
}

}  // namespace

TEST(ReportBase64, BitOrderLinesAndPadding)
{
    // Here a, b and c are 97, 98 and 99, and the low bits go first. 97 gives 33, "h", and a rest
    // of 1. That rest and the low four bits of 98 give 1 + 2 * 4 = 9, "J". Then 6 + 3 * 16 = 54 is
    // "2", and 99 / 4 = 24 is "Y".
    EXPECT_EQ(Encode("abc"), "hJ2Y\r\n");  // RFC 4648 would give YWJj
    EXPECT_EQ(Encode("ab"), "hJG=\r\n");
    EXPECT_EQ(Encode("a"), "hB==\r\n");

    // 54 bytes make 18 groups of four characters, 72 in all, and the line end brings them to 74.
    // One byte more starts a second line of four characters and a line end.
    const std::string line = Encode(std::string(54, 'x'));
    EXPECT_EQ(line.size(), 74u);
    EXPECT_EQ(line.substr(72), "\r\n");
    const std::string two = Encode(std::string(55, 'x'));
    EXPECT_EQ(two.size(), 74u + 6u);
    EXPECT_EQ(two.substr(74), "4B==\r\n");  // one byte: "x" is 120 = 56 + 1 * 64
    EXPECT_EQ(two.substr(78), "\r\n");
    EXPECT_EQ(two.substr(76, 2), "==");

    std::size_t written = 0;
    char small[8];
    // Six bytes need 8 characters and a line end, so a buffer of 8 is too small. Empty input is
    // refused as well, whatever the buffer.
    EXPECT_FALSE(ReportBase64Encode("abcdef", 6, small, sizeof small, written));
    EXPECT_FALSE(ReportBase64Encode("", 0, small, sizeof small, written));

    QByteArray random(10000, '\0');
    QRandomGenerator generator(7);
    // The fixed seed gives the same bytes in each run. fillRange writes whole 32-bit words, hence
    // the division by 4.
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    // The lengths cover the three paddings, both sides of the 54-byte line and a text of many
    // lines.
    for (int length : {1, 2, 3, 53, 54, 55, 10000}) {
        const std::string text = Encode(random.left(length).toStdString());
        EXPECT_EQ(ReferenceDecode(QByteArray::fromStdString(text)), random.left(length)) << length;
    }
}

TEST(ReportBase64, PlainTextSet)
{
    struct Case {
        std::string data;
        bool plain;
    };
    // Plain text takes in tab, line ends and the tilde, but not the backtick, 7F, zero or bytes
    // from 80 up, and empty data does not count as plain. The zero byte is built with a length,
    // since a literal would end before it.
    const std::vector<Case> cases = {
        {"Plotix 5 Pro", true}, {"a\tb\r\nc~", true}, {"`", false}, {"\x80", false}, {std::string(1, '\0'), false},
        {"", false},           {"\x7f", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckPlainText(c.data.data(), c.data.size()), c.plain) << c.data;
}

TEST(FormEncoder, MailParserReadsTheReportForm)
{
    QByteArray archive(3000, '\0');
    QRandomGenerator generator(3);
    generator.fillRange(reinterpret_cast<quint32*>(archive.data()), archive.size() / 4);

    CMultiFormEncoder encoder;
    CMultFormChunk file;
    file.name = "TheFile";
    file.filename = "crash.zip";
    file.contentType = "application/octet-stream";
    file.transferEncoding = "base64";
    file.SetData(archive.constData(), static_cast<std::size_t>(archive.size()));
    encoder.AddChunk(file);
    // The backtick in the version and the byte E9 are not plain text, so those two parts have to
    // become Base64 without being asked to. The two fields without a name test the names that the
    // encoder makes up.
    const std::pair<const char*, std::string> fields[] = {
        {"Product", "Plotix 5"}, {"Version", "5.11`beta"}, {"Submit", "Submit"}, {"", "no name"}, {"", "\xE9"}};
    for (const auto& [name, value] : fields) {
        CMultFormChunk chunk;
        chunk.name = name;
        chunk.SetData(value.data(), value.size());
        encoder.AddChunk(chunk);
    }
    ASSERT_TRUE(encoder.Encode());

    const std::string body = encoder.Body();
    EXPECT_EQ(encoder.Headers(), "Content-Type: multipart/form-data; boundary=" + encoder.Boundary() +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_TRUE(QByteArray::fromStdString(encoder.Boundary()).startsWith("_____Boundary"));
    // Five underscores, the word of 8 letters, 8 digits and five more underscores.
    EXPECT_EQ(encoder.Boundary().size(), 26u);

    QTemporaryDir folder;
    const QString request = folder.filePath("request");
    // With its headers in front, the body is a complete message that the mail parser can take from
    // a file.
    vtcrash_test::WriteAll(request, QByteArray::fromStdString(encoder.Headers()) + QByteArray(body.data(), static_cast<int>(body.size())));
    const QJsonObject parsed =
        QJsonDocument::fromJson(vtcrash_test::Run(vtcrash_test::Python(), {VTCRASH_TEST_DATA_DIR "/form_parts.py", request}))
            .object();
    ASSERT_TRUE(parsed["multipart"].toBool());
    const QJsonArray parts = parsed["parts"].toArray();
    ASSERT_EQ(parts.size(), 6);
    struct Expected {
        const char* name;
        const char* encoding;
    };
    // A made-up name carries the part's position in the form, counted from 1 with the file
    // included, so the fifth and sixth parts become noname5 and noname6.
    const Expected expected[] = {{"TheFile", "base64"}, {"Product", "7bit"},  {"Version", "base64"},
                                 {"Submit", "7bit"},    {"noname5", "7bit"}, {"noname6", "base64"}};
    for (int i = 0; i < 6; ++i) {
        const QJsonObject part = parts[i].toObject();
        EXPECT_EQ(part["name"].toString(), expected[i].name);
        EXPECT_EQ(part["encoding"].toString(), expected[i].encoding);
        EXPECT_EQ(part["content_type"].toString(), "application/octet-stream");
        EXPECT_EQ(part["filename"].isNull(), i != 0);
    }
    EXPECT_EQ(parts[0].toObject()["filename"].toString(), "crash.zip");
    EXPECT_EQ(parts[1].toObject()["payload"].toString(), "Plotix 5");
    // The payload is compared through ReferenceDecode because a standard Base64 decoder expects
    // the bits in another order and would give other bytes.
    EXPECT_EQ(ReferenceDecode(parts[0].toObject()["payload"].toString().toLatin1()), archive);
    EXPECT_EQ(ReferenceDecode(parts[2].toObject()["payload"].toString().toLatin1()), "5.11`beta");
}

TEST(FormEncoder, BoundaryIsRedrawnWhileDataHoldsIt)
{
    CMultiFormEncoder encoder;
    encoder.random = &SequenceRandom;
    CMultFormChunk chunk;
    chunk.name = "x";
    // Contains the boundary that the first number, 1, would give, so the encoder has to draw again
    // and arrives at 2.
    const std::string data = "before _____Boundary00000001_____ after";
    chunk.SetData(data.data(), data.size());
    encoder.AddChunk(chunk);
    ASSERT_TRUE(encoder.Encode());
    EXPECT_EQ(encoder.Boundary(), "_____Boundary00000002_____");
}

TEST(FormEncoder, Base64PartWithoutDataFails)
{
    CMultiFormEncoder encoder;
    CMultFormChunk chunk;
    chunk.name = "TheFile";
    // Written in capitals, the name still has to be taken as Base64, which has nothing to encode
    // here.
    chunk.transferEncoding = "BASE64";
    encoder.AddChunk(chunk);
    EXPECT_FALSE(encoder.Encode());
    // Without data and without a chosen encoding, a part is not plain text.
    CMultiFormEncoder binary;
    // With Base64 switched off, a part that is not plain text is marked binary instead, and its
    // layout succeeds even though it is empty.
    binary.useBase64 = false;
    CMultFormChunk empty;
    binary.AddChunk(empty);
    ASSERT_TRUE(binary.Encode());
    EXPECT_EQ(binary.Chunks()[0].transferEncoding, "binary");
}

// The body goes out in blocks that the upload chooses, some of them begun
// again from an earlier offset: every cut gives the bytes of the form as
// one piece, header lines, Base64 lines and all.
TEST(FormEncoder, BodyReadInAnyBlocksIsTheWholeForm)
{
    QByteArray archive(1000, '\0');  // 18 lines of 54 bytes and one of 28
    QRandomGenerator generator(5);
    generator.fillRange(reinterpret_cast<quint32*>(archive.data()), archive.size() / 4);
    CMultiFormEncoder encoder;
    // A constant source makes the boundary predictable. The 42 is written in decimal and padded to
    // eight digits.
    encoder.random = [] { return 42; };
    CMultFormChunk file;
    file.name = "TheFile";
    file.filename = "crash.zip";
    file.transferEncoding = "base64";
    file.SetData(archive.constData(), static_cast<std::size_t>(archive.size()));
    encoder.AddChunk(file);
    CMultFormChunk product;
    product.name = "Product";
    product.SetData("Plotix 5", 8);
    encoder.AddChunk(product);
    CMultFormChunk raw;
    raw.name = "Raw";
    raw.transferEncoding = "binary";
    raw.SetData("\x01\x02", 2);
    encoder.AddChunk(raw);
    ASSERT_TRUE(encoder.Encode());

    const std::string boundary = "_____Boundary00000042_____";
    // Base64 text ends with its own line end and the boundary brings another, so an empty line
    // follows the archive's part. The 7bit and binary parts have just the boundary's line end.
    const std::string expected =
        "--" + boundary +
        "\r\nContent-Type: application/octet-stream\r\nContent-Disposition: form-data; name=\"TheFile\"; "
        "filename=\"crash.zip\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Encode(archive.toStdString()) + "\r\n--" + boundary +
        "\r\nContent-Type: application/octet-stream\r\nContent-Disposition: form-data; name=\"Product\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n\r\nPlotix 5\r\n--" +
        boundary +
        "\r\nContent-Type: application/octet-stream\r\nContent-Disposition: form-data; name=\"Raw\"\r\n"
        "Content-Transfer-Encoding: binary\r\n\r\n\x01\x02\r\n--" +
        boundary + "--\r\n";
    ASSERT_EQ(encoder.BodySize(), expected.size());
    EXPECT_EQ(encoder.Body(), expected);
    EXPECT_EQ(encoder.Headers(), "Content-Type: multipart/form-data; boundary=" + boundary +
                                     "\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n\r\n");

    // An encoded line is 74 bytes with its line end. The sizes around 74 cut just before, at and
    // after a line, 148 takes two lines at once, and 4096 is larger than the whole body.
    for (std::size_t block : {1, 7, 73, 74, 75, 148, 4096}) {
        std::string read;
        std::vector<char> buffer(block);
        // The count of bytes read so far is the next offset, and a read of 0 bytes marks the end
        // of the body.
        for (std::size_t got = 0; (got = encoder.ReadBody(read.size(), buffer.data(), block)) > 0;)
            read.append(buffer.data(), got);
        EXPECT_EQ(read, expected) << block;
    }
    // Started again from an offset inside a line, and past the end.
    std::vector<char> buffer(100);
    // Offset 150 falls in the first part's header lines, 1000 in the middle of a Base64 line, and
    // the last one in the closing boundary. There just 30 bytes are left, and substr shortens the
    // expected text in the same way.
    for (std::size_t offset : {std::size_t{150}, std::size_t{1000}, expected.size() - 30}) {
        const std::size_t got = encoder.ReadBody(offset, buffer.data(), buffer.size());
        EXPECT_EQ(std::string(buffer.data(), got), expected.substr(offset, 100)) << offset;
    }
    EXPECT_EQ(encoder.ReadBody(expected.size(), buffer.data(), buffer.size()), 0u);
}

// A part whose bytes are read from its file as the body goes out gives the
// body of the same bytes held in memory, over the file's read windows and
// back again; a file that cannot be read fails the layout, and one cut
// short later ends the body early.
TEST(FormEncoder, FilePartIsTheBodyOfItsBytes)
{
    QTemporaryDir folder;
    // 2500001 bytes are 46296 full lines of 54 bytes and a last one of 17, so the end needs
    // padding too.
    QByteArray bytes(2500001, '\0');  // over two read windows, and a short last line
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString path = folder.filePath("report.zip");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives both parts the same name and the same boundary, so the two bodies can differ only
    // through where their bytes come from.
    const auto form = [](CMultFormChunk chunk) {
        CMultiFormEncoder encoder;
        encoder.random = [] { return 42; };
        chunk.name = "TheFile";
        encoder.AddChunk(std::move(chunk));
        return encoder;
    };
    CMultFormChunk held;
    held.transferEncoding = "base64";
    held.SetData(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CMultiFormEncoder memory = form(held);
    ASSERT_TRUE(memory.Encode());
    const std::string expected = memory.Body();

    CMultFormChunk read;
    read.SetFile(path.toStdString());
    CMultiFormEncoder encoder = form(read);
    ASSERT_TRUE(encoder.Encode());
    // No encoding was set on this chunk: a part read from a file becomes Base64 by itself.
    EXPECT_EQ(encoder.Chunks()[0].transferEncoding, "base64");
    ASSERT_EQ(encoder.BodySize(), expected.size());
    EXPECT_EQ(encoder.Headers(), memory.Headers());
    // Neither size is a multiple of the 74-byte line, so blocks end inside lines, and the larger
    // one asks for many lines in a single call.
    for (std::size_t block : {std::size_t{16384}, std::size_t{1000003}}) {
        std::string body;
        std::vector<char> buffer(block);
        for (std::size_t got = 0; (got = encoder.ReadBody(body.size(), buffer.data(), block)) > 0;)
            body.append(buffer.data(), got);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print more than three million
        // characters on a mismatch.
        EXPECT_TRUE(body == expected) << block;
    }
    std::vector<char> buffer(5000);
    // The order matters: after a read far into the file the second offset goes back to the start,
    // so bytes that were read earlier have to be fetched again. The last read asks for 5000 bytes
    // and gets the 4000 that remain.
    for (std::size_t offset : {std::size_t{3000000}, std::size_t{150}, expected.size() - 4000}) {
        const std::size_t got = encoder.ReadBody(offset, buffer.data(), buffer.size());
        EXPECT_TRUE(std::string(buffer.data(), got) == expected.substr(offset, buffer.size())) << offset;
    }

    for (const char* bad : {"missing.zip", "empty.zip"}) {
        // Opening the file for writing creates it, and the temporary object closes it at once,
        // which leaves a file of no bytes. The other name is never created.
        QFile(folder.filePath("empty.zip")).open(QIODevice::WriteOnly);
        CMultFormChunk chunk;
        chunk.SetFile(folder.filePath(bad).toStdString());
        EXPECT_FALSE(form(chunk).Encode()) << bad;
    }
    CMultFormChunk binary;
    // A part read from a file can go out as Base64 but not as binary, so this layout has to fail
    // although the file itself is readable.
    binary.transferEncoding = "binary";
    binary.SetFile(path.toStdString());
    EXPECT_FALSE(form(binary).Encode());

    ASSERT_TRUE(QFile::resize(path, 1000));
    CMultiFormEncoder cut = form(read);
    ASSERT_TRUE(cut.Encode());
    // The file shrinks after the layout has succeeded and the size of the body is fixed. The body
    // then ends before the size that BodySize still reports, which is how a caller can notice the
    // loss.
    ASSERT_TRUE(QFile::resize(path, 500));
    EXPECT_LT(cut.Body().size(), static_cast<std::size_t>(cut.BodySize()));
}
