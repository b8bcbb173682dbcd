/*
 * Free functions for cached offscreen bitmaps, menu texts, logical sizes and turning objects into
 * bytes and back. For cached drawing, DeleteBitmapIfDirty drops a bitmap that no longer fits the
 * window, RenderIntoBitmap makes and fills a new one, and BitBlt copies it to the target. The two
 * drawing functions report a failure and return, while the bitmap check and SerializeToBytes use
 * ThrowWarn. SerializeToBytes writes the class ahead of the object so that SerializeFromBytes can
 * check it first.
 */
#include <plotix_ui/MfcHelpers.h>

#include <plotix_err/ErrorReporter.h>

#include <climits>
#include <cmath>

namespace plotix_ui {

namespace {

constexpr char16_t kSourceFile[] = u"src\\mfc_helpers";

void Report(const char16_t* message, int line)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, nullptr, kSourceFile, line, nullptr);
}

// int(value) truncated toward zero; out of range saturates, NaN gives 0.
long TruncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined in C++. For example, 1e300 gives 2147483647.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

void RenderIntoBitmap(CDC& dc, CBitmap& bitmap, const CSize& size, std::function<void(CDC&)> draw)
{
    if (!dc.GetSafeHdc()) {
        Report(u"Could not acquire a valid drawing surface from windows.", __LINE__);
        return;
    }
    if (!bitmap.CreateCompatibleBitmap(&dc, size.cx, size.cy)) {
        Report(u"Couldn't create a bitmap suitable for offscreen drawing.", __LINE__);
        return;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc)) {
        Report(u"Could not acquire a valid memory drawing surface from windows.", __LINE__);
        return;
    }
    CBitmap* old = memory.SelectObject(&bitmap);
    // Puts the old bitmap back even if the drawing throws, as an empty function does with
    // std::bad_function_call. It is declared after the memory context, so it runs while that
    // context still exists.
    struct Restore {
        CDC& dc;
        CBitmap* old;
        ~Restore() { dc.SelectObject(old); }
    } restore{memory, old};
    const std::function<void(CDC&)> drawing = std::move(draw);
    drawing(memory);
}

void BitBlt(CDC& dc, CBitmap& bitmap)
{
    if (!dc.GetSafeHdc()) {
        Report(u"Could not acquire a valid drawing surface from windows.", __LINE__);
        return;
    }
    if (!bitmap.GetSafeHandle()) {
        Report(u"Could not acquire a valid bitmap handle.", __LINE__);
        return;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc)) {
        Report(u"Could not create a drawing surface for the bitmap.", __LINE__);
        return;
    }
    BITMAP bm{};
    bitmap.GetBitmap(&bm);
    CBitmap* old = memory.SelectObject(&bitmap);
    // Copies the whole bitmap pixel for pixel to the origin, without scaling it to the target.
    dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

bool IsCachedBitmapDirty(const CSize& size, int bitsPerPixel, CBitmap& bitmap)
{
    // Having no bitmap counts as dirty, so the caller knows that it must draw one.
    if (!bitmap.GetSafeHandle()) return true;
    BITMAP bm{};
    if (!bitmap.GetBitmap(&bm))
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Couldn't get bitmap information.", nullptr, kSourceFile,
                                                          __LINE__);
    // One difference is enough: 800 x 600 at 32 bits is dirty for a width of 801 or a depth of 16.
    return bm.bmWidth != size.cx || bm.bmHeight != size.cy || bm.bmBitsPixel != bitsPerPixel;
}

void DeleteBitmapIfDirty(CWnd& window, CDC& dc, CBitmap& bitmap)
{
    CRect client;
    window.GetClientRect(&client);
    // The handle is tested again because an empty bitmap is dirty too, yet has nothing to delete.
    if (IsCachedBitmapDirty(client.Size(), dc.GetDeviceCaps(BITSPIXEL), bitmap) && bitmap.GetSafeHandle())
        bitmap.DeleteObject();
}

void SafeDelete(CGdiObject& object)
{
    if (object.GetSafeHandle()) object.DeleteObject();
}

CString GetMenuText(HMENU menu, int commandId)
{
    if (!IsMenu(menu) || GetMenuItemCount(menu) <= 0) return CString();
    char16_t buffer[256] = {};
    // Looks through submenus as well. Text beyond 255 characters is cut, and an unknown id leaves
    // the zeroed buffer, hence an empty string.
    GetMenuStringW(menu, static_cast<UINT>(commandId), buffer, 256, MF_BYCOMMAND);
    return CString(buffer);
}

void GetClientLogSize(const CWnd& window, long& width, long& height, double size)
{
    CRect client;
    window.GetClientRect(&client);
    // The width is 10 * size whatever the window, and the height follows the client area's
    // proportions. A 400 x 300 client with size 1 gives 10 and 7, the 7.5 being truncated. Zero
    // client width gives height 0 instead of a division by zero.
    width = TruncateToInt(10 * size);
    height = client.Width() == 0 ? 0
                                 : TruncateToInt(static_cast<double>(client.Height()) /
                                                 static_cast<double>(client.Width()) * 10 * size);
}

std::vector<BYTE> SerializeToBytes(const CObject& object)
{
    CMemFile file(1024);
    {
        CArchive archive(&file, CArchive::store, 4096);
        archive.WriteClass(object.GetRuntimeClass());
        archive.WriteObject(&object);
        // Flushes the archive's buffer into the file; the length and the bytes read below depend
        // on that.
        archive.Close();
    }
    // Storing leaves the position at the end, where a read would find nothing.
    file.SeekToBegin();
    const ULONGLONG length = file.GetLength();
    if (length > UINT_MAX)
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Reading back from archive failed.", nullptr, kSourceFile,
                                                          __LINE__);
    std::vector<BYTE> bytes(static_cast<std::size_t>(length));
    const UINT read = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<UINT>(length));
    if (read < length)
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Reading back from archive failed.", nullptr, kSourceFile,
                                                          __LINE__);
    return bytes;
}

std::unique_ptr<CObject> SerializeFromBytes(const std::vector<BYTE>& bytes, const CRuntimeClass& expected)
{
    if (bytes.empty()) return nullptr;
    // CMemFile::Write takes its count as a UINT, so a larger size would be cut by the cast below.
    if (bytes.size() > UINT_MAX) AfxThrowArchiveException(CArchiveException::genericException);
    CMemFile file(1024);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
    CArchive archive(&file, CArchive::load, 4096);
    // a class other than the expected one is refused here, before any object exists
    CRuntimeClass* cls = archive.ReadClass(&expected);
    if (!cls) return nullptr;
    // The caller owns the object. ReadObject meets the class again as a back-reference, since
    // ReadClass has already taken the full record.
    return std::unique_ptr<CObject>(archive.ReadObject(cls));
}

}  // namespace plotix_ui
