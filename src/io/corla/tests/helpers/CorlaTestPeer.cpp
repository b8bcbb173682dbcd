// Plays the downloader for the channel's tests: records its arguments and
// environment to the file CORLA_TEST_RECORD names, then runs the script
// CORLA_TEST_SCRIPT names, one step a line:
//   send <text>   one request through the client ("\n", "\r", "\0" escapes)
//   bitmap <w> <h> an image of w x h pixels written to the cache folder in
//                 two pieces, then the bitmap message naming it (bounds 0..1)
//   help <topic>  a help request through the downloader's help proxy
//   odd <text>    one request with an extra odd byte after the text
//   raw <hex>     a connection that sends these bytes and waits for the end
//   stall         a connection that sends a count of 100 and 2 bytes, then waits
//   short         a connection that sends a count of 10 and 4 bytes, then closes
//   sleep <ms>    waits
//   crash         ends abnormally
#include <corlaipc/CorlaIpc.h>

#include "../CorlaIpcTestSupport.h"

#include <commonlib/Exception.h>
#include <vtexchange/BitmapFile.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::u16string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
        } else {
            out += text[i];
        }
    }
    return shr::GString::FromUtf8(out).str();
}

// A raw connection to the channel: sends the bytes, then waits until the
// program closes it (or a few seconds pass), and reports what came back.
void Raw(unsigned parent, const QByteArray& bytes, bool closeAtOnce)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdU16String(corla::PipePath(parent).str()));
    if (!socket.waitForConnected(3000)) return;
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    if (closeAtOnce) {
        socket.disconnectFromServer();
        return;
    }
    for (int i = 0; i < 80 && socket.state() == QLocalSocket::ConnectedState; ++i) socket.waitForReadyRead(100);
}

// Writes a w x h image of the cache folder, top half then bottom half,
// and returns the bitmap message that hands it over.
std::u16string WriteBitmap(int w, int h)
{
    shr::GString error;
    const shr::GString path = corla::NewCachedBitmapPath(error);
    vtio::BitmapFileWriter writer;
    writer.SetKeepFile(true);
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 0x80);
    const int top = h / 2;
    if (path.IsEmpty() || !writer.Create(path, w, h, error) ||
        (top > 0 && !writer.Write(0, 0, w, top, pixels.data(), error)) ||
        !writer.Write(0, top, w, h - top, pixels.data(), error) || !writer.Close(error))
        std::cerr << "peer: the image cannot be written: " << error.ToUtf8() << '\n';
    return (shr::GString(u"target=import\ntype=bitmap\nbitmapFile=") + path +
            u"\nboundsleft=0\nboundstop=1\nboundsright=1\nboundsbottom=0\n")
        .str();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    unsigned parent = 0;
    if (const char* record = std::getenv("CORLA_TEST_RECORD")) {
        std::ofstream out(record);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        out << "--environment--\n";
        for (char** e = environ; *e; ++e) out << *e << '\n';
    }
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--parent=", 0) == 0) parent = static_cast<unsigned>(std::stoul(argv[i] + 9));
    const char* script = std::getenv("CORLA_TEST_SCRIPT");
    if (!script) return 0;
    std::ifstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        const std::string step = line.substr(0, line.find(' '));
        const std::string rest = line.size() > step.size() ? line.substr(step.size() + 1) : std::string();
        try {
            if (step == "send") corla::WriteToPipe(parent, corla::testing::Utf16(Unescape(rest)));
            else if (step == "bitmap") {
                const std::size_t blank = rest.find(' ');
                const int w = std::stoi(rest.substr(0, blank)), h = std::stoi(rest.substr(blank + 1));
                corla::WriteToPipe(parent, corla::testing::Utf16(WriteBitmap(w, h)));
            } else if (step == "help") corla::CreateHelpProxy(parent)->ShowHelp(shr::GString::FromUtf8(rest), u"x.chm");
            else if (step == "odd") {
                corla::Bytes bytes = corla::testing::Utf16(Unescape(rest));
                bytes.push_back('!');
                corla::WriteToPipe(parent, bytes);
            } else if (step == "raw") Raw(parent, QByteArray::fromHex(QByteArray::fromStdString(rest)), false);
            else if (step == "stall") Raw(parent, QByteArray::fromHex("64000000410042"), false);
            else if (step == "short") Raw(parent, QByteArray::fromHex("0a0000004100420043"), true);
            else if (step == "sleep") QThread::msleep(std::stoul(rest));
            else if (step == "crash") std::abort();
        } catch (const shr::Exception& e) {
            std::cerr << "peer: " << step << " failed: " << e.message.ToUtf8() << '\n';
        }
    }
    return 0;
}
