/*
 * Captures the X11 screen, optionally reduces it to the windows of one process, and writes the
 * picture as a file of the report. TakeScreenPicture leads the way: the captured QImage may pass
 * through ComposeWindows, MakePackedDib turns it into a bottom-up blue-green-red bitmap, and
 * WritePicture hands that to WriteBmp or WriteJpeg. The bitmap's layout is that of a BMP file, so
 * WriteBmp copies it unchanged, while WriteJpeg has to turn the row order and the colour order
 * back. A picture that fails is dropped quietly, and the report goes on without it.
 */
#include "ScreenPicture.h"

#include "ReportContents.h"
#include "TopWindows.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>

namespace vtcrash {

namespace {

constexpr int kJpegQuality = 70;
constexpr int kDotsPerInch = 96;

// Stores the low byte first, whatever the machine's own order, as the BMP format requires: 0x1234
// becomes 34 12. Higher bits are cut off, which Put32 relies on when it passes its whole value.
void Put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value)
{
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

// A new file for the owner alone, as a stdio stream.
std::FILE* CreatePrivate(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

// Puts the 14-byte file header before the packed bitmap. For a picture of 2 by 2 pixels a row
// takes 8 bytes, so there are 16 pixel bytes, the file size is 14 + 40 + 16 = 70, and the pixels
// start at offset 54.
bool WriteBmp(std::FILE* file, const PackedDib& dib)
{
    const std::size_t pixels = dib.bytes.size() - PackedDib::kHeaderSize;
    std::uint8_t header[14] = {'B', 'M'};
    Put32(header + 2, static_cast<std::uint32_t>(14 + PackedDib::kHeaderSize + pixels));
    Put32(header + 10, 14 + PackedDib::kHeaderSize);
    return std::fwrite(header, 1, sizeof header, file) == sizeof header &&
           std::fwrite(dib.bytes.data(), 1, dib.bytes.size(), file) == dib.bytes.size();
}

// libjpeg reports errors by calling error_exit, which must not return.
struct JpegError {
    // Must stay the first member: libjpeg knows only the address of `manager`, and JpegErrorExit
    // casts it back to the whole JpegError to reach `jump`.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

bool WriteJpeg(std::FILE* file, const PackedDib& dib)
{
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegQuiet;
    error.manager.output_message = JpegNoOutput;
    // Created before setjmp, so that a longjmp does not skip its destructor and the return in the
    // error branch frees it. Objects with destructors should not be added between setjmp and the
    // libjpeg calls.
    std::vector<JSAMPLE> line(static_cast<std::size_t>(dib.width) * 3);
    // Reached a second time when a later libjpeg call fails. It has to come before
    // jpeg_CreateCompress, which can report an error itself; `info` starts zeroed, so destroying
    // it is allowed even then.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    // libjpeg compares the version number and the structure size with its own and calls error_exit
    // when they differ, which ends in the branch above.
    jpeg_CreateCompress(&info, 62, sizeof info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(dib.width);
    info.image_height = static_cast<JDIMENSION>(dib.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Chooses its settings by in_color_space, so that must be set first. It also resets density
    // and quality, which is why those follow it.
    jpeg_set_defaults(&info);
    info.density_unit = 1;  // dots per inch
    info.X_density = kDotsPerInch;
    info.Y_density = kDotsPerInch;
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < dib.height; ++y) {
        // Row counts from the bottom: with a height of 100, y = 0 reads row 99, the top one.
        const std::uint8_t* row = dib.Row(dib.height - 1 - y);  // top row first
        for (int x = 0; x < dib.width; ++x) {
            // Swaps blue and red back. The padding at the end of a bitmap row is not copied, since
            // `line` holds exactly three bytes per pixel.
            line[x * 3] = row[x * 3 + 2];
            line[x * 3 + 1] = row[x * 3 + 1];
            line[x * 3 + 2] = row[x * 3];
        }
        JSAMPROW rows[1] = {line.data()};
        if (jpeg_write_scanlines(&info, rows, 1) != 1) {
            jpeg_destroy_compress(&info);
            return false;
        }
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

PackedDib MakePackedDib(const QImage& image)
{
    PackedDib dib;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    dib.width = rgb.width();
    dib.height = rgb.height();
    // Rounded up to a multiple of four: 5 pixels are 15 bytes and take 16.
    const std::size_t stride = dib.Stride();
    // Filling with zeros also sets what is not written below: the row padding and the remaining
    // header fields, among them the compression field, where 0 means none.
    dib.bytes.assign(PackedDib::kHeaderSize + stride * static_cast<std::size_t>(dib.height), 0);
    std::uint8_t* header = dib.bytes.data();
    Put32(header, PackedDib::kHeaderSize);
    Put32(header + 4, static_cast<std::uint32_t>(dib.width));
    Put32(header + 8, static_cast<std::uint32_t>(dib.height));
    Put16(header + 12, 1);   // planes
    Put16(header + 14, 24);  // bits per pixel
    Put32(header + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(dib.height)));
    for (int y = 0; y < dib.height; ++y) {
        const uchar* source = rgb.constScanLine(y);
        // Turns the picture upside down: source row 0 goes to the last row of the buffer.
        std::uint8_t* target = dib.bytes.data() + PackedDib::kHeaderSize + stride * (dib.height - 1 - y);
        for (int x = 0; x < dib.width; ++x) {
            target[x * 3] = source[x * 3 + 2];
            target[x * 3 + 1] = source[x * 3 + 1];
            target[x * 3 + 2] = source[x * 3];
        }
    }
    return dib;
}

// Extension and size are checked before the file is created, so a refused picture leaves nothing
// on the disk. A path without a dot is compared as a whole.
bool WritePicture(const QString& path, const PackedDib& dib)
{
    const QString extension = path.mid(path.lastIndexOf(u'.') + 1).toLower();
    const bool bmp = extension == QLatin1String("bmp");
    const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
    if ((!bmp && !jpeg) || dib.width <= 0 || dib.height <= 0) return false;
    std::FILE* file = CreatePrivate(path);
    if (!file) return false;
    bool ok = bmp ? WriteBmp(file, dib) : WriteJpeg(file, dib);
    // The stream is buffered, so a full disk may show up only here; the result of fclose therefore
    // counts as much as that of the writes.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) DeleteTemporaryFile(path);
    return ok;
}

// Pixels come from the finished capture, so whatever covered a window on the screen appears in its
// place. Without any rectangle the picture is entirely black.
QImage ComposeWindows(const QImage& screen, const std::vector<QRect>& windows)
{
    QImage picture(screen.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (const QRect& window : windows) {
        // The added 1 takes in the right and bottom edge: a rectangle of 100 by 50 copies 101 by
        // 51 pixels. What lies outside the screen is cut off.
        const QRect area = QRect(window.topLeft(), QSize(window.width() + 1, window.height() + 1)) & screen.rect();
        if (!area.isEmpty()) painter.drawImage(area.topLeft(), screen, area);
    }
    return picture;
}

std::vector<QRect> ProcessWindowRects(std::uint32_t processId)
{
    std::vector<QRect> rects;
    for (const TopWindow& window : ListTopWindows()) {
        if (window.processId != processId || !window.visible || window.minimized || window.frame.isEmpty()) continue;
        QRect rect = window.frame;
        // Cuts the hidden strip from the bottom as well: top -8 and bottom 1087 become 0 and 1079.
        // The sum uses `window.frame` because the top of `rect` is already 0 by then.
        if (window.maximized && rect.top() < 0) rect.setTop(0), rect.setBottom(window.frame.bottom() + window.frame.top());
        rects.push_back(rect);
    }
    return rects;
}

void TakeScreenPicture(SenderState& state)
{
    if (!state.Flag(QStringLiteral("SCREENSHOT"))) return;
    const QString path = TemporaryPath(state, "image", ".jpg");
    if (path.isEmpty()) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // With several screens the area spans all of them.
    const QRect area = QGuiApplication::screens().size() < 2 ? screen->geometry() : screen->virtualGeometry();
    // right() and bottom() are the last pixel inside, so a screen 1920 wide at 0 has right() =
    // 1919 and needs the 1.
    QImage capture = screen->grabWindow(0, 0, 0, area.right() + 1, area.bottom() + 1).toImage();
    if (capture.isNull()) return;
    if (const std::uint32_t processId = state.Number(QStringLiteral("PROCESSID")))
        capture = ComposeWindows(capture, ProcessWindowRects(processId));
    // Path and report file are recorded only for a picture that was written; Run later deletes the
    // file by `picturePath`.
    if (WritePicture(path, MakePackedDib(capture))) {
        state.picturePath = path;
        state.reportFiles.push_back(ReportFile{path, false});
    }
}

}  // namespace vtcrash
