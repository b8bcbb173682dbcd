/*
 * Builds and takes apart the channel's requests, sends them from the client's side, and checks the
 * values they carry. On the way out, text becomes a counted frame, and the sender confirms who is
 * at the other end before writing and then waits for a counted reply. On the way in, bytes without
 * their count become text, then lines, then a map from which numbers and bounds are read. The
 * functions keep no state between calls; what lasts is on disk, in the cache folder that the image
 * functions share.
 */
#include <corlaipc/CorlaIpc.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <commonlib/StringConvert.h>
#include <mfcwnd/WinApp.h>

#include <QLocalSocket>
#include <QStandardPaths>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

constexpr double kSnapTolerance = 1e-10;
constexpr int kMaxHelpTopic = 256;

[[noreturn]] void Malformed(const char16_t* module) { shr::ThrowInternalError(module, SHR_FILE, __LINE__); }

}  // namespace

shr::GString PipeName(unsigned processId)
{
    shr::GString name;
    name.Format(u"corla-%ud", processId);
    return name;
}

shr::GString PipePath(unsigned processId)
{
    const shr::GString folder = CWinApp::GetUserRuntimeFolder();
    return folder.IsEmpty() ? shr::GString() : folder + u"/" + PipeName(processId);
}

shr::GString CacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) return shr::GString();
    const std::string folder = (base + QStringLiteral("/corla")).toStdString();
    std::error_code ec;
    // The error code is not looked at, since the lstat below decides whether a usable folder is
    // there, be it new or old.
    std::filesystem::create_directories(folder, ec);
    struct stat info {};
    // lstat does not follow links, so a link with this name fails the directory test even when it
    // points to a folder. A folder owned by another user is turned down as well.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return shr::GString();
    // The mode is changed only when group or others have some permission: 0755 becomes 0700, while
    // 0700 is left alone.
    if ((info.st_mode & 077) && chmod(folder.c_str(), 0700) != 0) return shr::GString();
    return shr::GString::FromUtf8(folder);
}

shr::GString NewCachedBitmapPath(shr::GString& error)
{
    error.Empty();
    const shr::GString folder = CacheFolder();
    if (folder.IsEmpty()) {
        error = u"There is no private cache folder for downloaded images.";
        return shr::GString();
    }
    std::string name = (folder + u"/bitmap-XXXXXX.tif").ToUtf8();
    // mkstemps replaces the six X in place, and the 4 is the length of ".tif", which must stay
    // behind them. It creates the file exclusively, so two callers cannot get the same name.
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        error = shr::GString(u"A file for the downloaded image cannot be made in ") + folder + u".";
        return shr::GString();
    }
    // Only the name is handed on. The empty file stays on disk and keeps that name taken until the
    // image is written.
    close(fd);
    return shr::GString::FromUtf8(name);
}

Bytes FrameRequest(const shr::GString& text)
{
    const std::u16string& units = text.str();
    // The count is in bytes, two for each UTF-16 unit, and leaves out its own four. "AB" gives 04
    // 00 00 00, then 41 00 42 00.
    const auto count = static_cast<std::uint32_t>(units.size() * 2);
    Bytes frame;
    frame.reserve(4 + count);
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (char16_t unit : units) {
        frame.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return frame;
}

std::uint32_t FrameCount(const std::uint8_t header[4])
{
    // Each byte is widened before the shift, because a plain byte is promoted to a signed int and
    // a high fourth byte would reach its sign bit. The bytes 00 02 00 00 give 512.
    return static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
           static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
}

shr::GString RequestText(const Bytes& request)
{
    std::u16string text;
    // Testing i + 1 against the size drops an odd last byte and also copes with an empty request,
    // where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < request.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(request[i] | request[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return shr::GString(std::move(text));
}

void SplitKeyValue(const shr::GString& line, shr::GString& key, shr::GString& value)
{
    const int equals = line.Find(u'=');
    // Find gives a negative index when there is no "=" and 0 when the key is empty, so one test
    // refuses both. Only the first "=" counts: "a=b=c" gives the key "a" and the value "b=c", and
    // "a=" gives an empty value.
    if (equals <= 0) Malformed(u"Corla");
    key = line.Left(equals);
    value = line.Mid(equals + 1);
}

Message ParseMessage(const Bytes& request)
{
    const shr::GString text = RequestText(request);
    Message message;
    int start = 0;
    // The last line needs no LF, as the end of the text closes it. For "a=1\n\nb=2" the pieces are
    // 0 to 3, an empty one at 4 that is skipped, and 5 to 8; start then becomes 9, past the length
    // of 8, and the loop ends.
    while (start <= text.GetLength()) {
        int end = text.Find(u'\n', start);
        if (end < 0) end = text.GetLength();
        if (end > start) {
            shr::GString key, value;
            SplitKeyValue(text.Mid(start, end - start), key, value);
            // emplace leaves an existing entry alone, which is what makes the first of two equal
            // keys win.
            message.emplace(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return message;
}

double GetNumber(const Message& message, const shr::GString& key)
{
    const auto it = message.find(key);
    double value = 0.0;
    if (it == message.end() || !shr::StringToDouble(it->second, value)) Malformed(u"Corla-stub");
    return value;
}

shr::Box2d ReadBounds(const Message& message)
{
    const double left = GetNumber(message, u"boundsleft");
    const double top = GetNumber(message, u"boundstop");
    const double right = GetNumber(message, u"boundsright");
    const double bottom = GetNumber(message, u"boundsbottom");
    // The sender's vertical direction does not matter: top 50 with bottom 10 gives y0 = 10 and y1
    // = 50, the same as the two swapped.
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

shr::Box2d SnapToExtents(const shr::Box2d& bounds, const shr::Box2d& extents)
{
    // Each side is judged alone, and one within the tolerance takes the target's exact double, so
    // later comparisons for equality hold. Against a target of 10, 10.00000000005 becomes 10 and
    // 10.001 stays.
    const auto snap = [](double side, double target) {
        return std::fabs(side - target) <= kSnapTolerance ? target : side;
    };
    return {snap(bounds.x0, extents.x0), snap(bounds.y0, extents.y0), snap(bounds.x1, extents.x1),
            snap(bounds.y1, extents.y1)};
}

std::optional<std::array<double, 6>> PixelToBoundsCoefficients(double width, double height, const shr::Box2d& b)
{
    // For a 200 x 100 image on x 0 to 400 and y 0 to 300 this gives 2, 0, 0 and 0, -3, 300: pixel
    // (0, 0) lands on (0, 300) and pixel (200, 100) on (400, 0). The divisions come before the
    // checks, but a zero size only yields a value that is then discarded.
    const std::array<double, 6> c = {b.Width() / width, 0.0, b.x0, 0.0, -b.Height() / height, b.y1};
    // The comparisons are written as negations so that a NaN, which fails every comparison, is
    // refused too.
    if (!(width > 0.0) || !(height > 0.0) || !(b.Width() > 0.0) || !(b.Height() > 0.0)) return std::nullopt;
    for (double v : c)
        if (!std::isfinite(v)) return std::nullopt;
    return c;
}

// Takes the request without its count and adds the count here; passing the result of FrameRequest
// directly would put two counts on the wire.
Bytes WriteToPipe(unsigned processId, const Bytes& request)
{
    const shr::GString path = PipePath(processId);
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Writing %ud bytes to pipe %s", static_cast<unsigned>(request.size()), path);
    const auto fail = [](const shr::GString& why) { shr::ThrowInternalError(u"Corla-stub", SHR_FILE, __LINE__, why); };
    if (path.IsEmpty()) fail(u"There is no private runtime folder for the channel.");
    if (request.size() > kMaxRequestBytes) fail(u"The request is too large.");
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdU16String(path.str()));
    if (!socket.waitForConnected(kStallMs)) shr::ThrowAbortException(SHR_FILE, __LINE__, u"The program's channel is gone.");
    // The peer is checked before the first byte is written, so a process other than the expected
    // one never receives the request. An empty answer means that the peer is accepted.
    const shr::GString problem = CWinApp::LocalPeerProblem(static_cast<int>(socket.socketDescriptor()), processId);
    if (!problem.IsEmpty()) fail(shr::GString(u"The channel is not served by the program: ") + problem);
    Bytes frame(4);
    const auto count = static_cast<std::uint32_t>(request.size());
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(count >> (8 * i));
    frame.insert(frame.end(), request.begin(), request.end());
    socket.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    // The reply comes when the request has been handled, however long that takes.
    QByteArray reply;
    for (;;) {
        // The reply may arrive in pieces, so its length is read only once all four count bytes are
        // there. This test stands ahead of the connection test below, so that a complete reply is
        // still returned when the other side closes right after sending it.
        if (reply.size() >= 4) {
            const std::uint32_t length = FrameCount(reinterpret_cast<const std::uint8_t*>(reply.constData()));
            if (length > kMaxReplyBytes) fail(u"The reply is too large.");
            if (static_cast<std::uint32_t>(reply.size()) >= 4 + length) {
                return Bytes(reply.begin() + 4, reply.begin() + 4 + length);
            }
        }
        // A closed connection counts as lost only when nothing is left to read, since bytes that
        // arrived before the close are still buffered.
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            shr::ThrowAbortException(SHR_FILE, __LINE__, u"The program's channel closed during the request.");
        // Waiting in steps of 100 ms brings the loop back to the connection test, which is what
        // ends it if the program goes away; there is no limit on the total time.
        if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(100);
        else socket.waitForReadyRead(100);
        // At most 516 bytes are ever collected, the count and the largest reply, which is enough
        // for any length that passed the check above.
        reply += socket.read(4 + kMaxReplyBytes - reply.size());
    }
}

Bytes HelpRequest(const shr::GString& topic)
{
    const Bytes frame = FrameRequest(shr::GString(u"target=help\ntopic=") + topic + u"\n");
    // WriteToPipe puts its own count in front, so the one from FrameRequest is cut off.
    return Bytes(frame.begin() + 4, frame.end());
}

void ClientHelpProxy::ShowHelp(const shr::GString& topic, const shr::GString&)
{
    WriteToPipe(m_processId, HelpRequest(topic));
}

std::shared_ptr<shr::IHelp> CreateHelpProxy(unsigned processId)
{
    return std::make_shared<ClientHelpProxy>(processId);
}

bool IsPlainHelpTopic(const shr::GString& topic)
{
    // ".." is refused anywhere, not just between slashes, so "a/b.html" passes while "a/../b" and
    // "a..b" do not. An empty topic passes.
    if (topic.GetLength() > kMaxHelpTopic || topic.Find(u"..") >= 0) return false;
    for (char16_t ch : topic.str()) {
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                           ch == u'_' || ch == u'-' || ch == u'.' || ch == u'/';
        if (!plain) return false;
    }
    return true;
}

bool IsCachedBitmapPath(const shr::GString& path, const shr::GString& cacheFolder, shr::GString& reason)
{
    namespace fs = std::filesystem;
    reason.Empty();
    if (cacheFolder.IsEmpty()) {
        reason = u"there is no cache folder";
        return false;
    }
    const fs::path file(path.ToUtf8());
    if (!file.is_absolute()) {
        reason = u"the path is not absolute";
        return false;
    }
    std::error_code ec;
    // symlink_status looks at the last name itself, so a link to a regular file is refused here;
    // links among the folders above it are dealt with below.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || !fs::is_regular_file(status)) {
        reason = u"it is not a regular file";
        return false;
    }
    // The folders on the way are resolved, links included, and must lie in the cache folder.
    const fs::path folder = fs::weakly_canonical(fs::path(cacheFolder.ToUtf8()), ec);
    const fs::path parent = ec ? fs::path() : fs::canonical(file.parent_path(), ec);
    if (ec || folder.empty()) {
        reason = u"its folder cannot be resolved";
        return false;
    }
    // Paths are compared name by name, not as text: with the folder /c/corla, a parent /c/corla/x
    // matches to the end, while /c/corla-old differs at its second name and is refused.
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), parent.begin(), parent.end());
    if (end != folder.end()) {
        reason = u"it is not in the cache folder";
        return false;
    }
    return true;
}

}  // namespace corla
