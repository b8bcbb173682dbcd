/*
 * Manages the memory blocks that carry a page setup's printer name and settings, and moves those
 * settings between the record and Qt's printer classes. Settings travel as "key=value" lines: they
 * are written from a QPrinterInfo or QPrinter, stored by TextHandle as zero-terminated UTF-16, and
 * read back or edited one key at a time. The record owns its two blocks, so whoever fills a record
 * must later release them with wlFreePageSetupHandles. When a block can't be allocated while a
 * record is being filled or copied, both handles end up null.
 */
#include "worksheet/PageSetup.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QStringList>
#include <QPrinterInfo>

#include <algorithm>
#include <cstring>

namespace wkslib2 {

namespace {

constexpr const char16_t* kPageSetupSource = u"print";

// The limit of 200 is the size of the header and footer arrays, the fields it is used for.
void SetText(char16_t* field, const char16_t* text)
{
    CopyText(field, text, 200);
}

HGLOBAL TextHandle(const QString& text)
{
    const std::u16string s = text.toStdU16String();
    // GHND clears the block, so the extra character is already the terminator and only the text
    // itself needs copying.
    HGLOBAL block = GlobalAlloc(GHND, (s.size() + 1) * sizeof(char16_t));
    if (!block) return nullptr;
    auto* p = static_cast<char16_t*>(GlobalLock(block));
    std::copy(s.begin(), s.end(), p);
    GlobalUnlock(block);
    return block;
}

HGLOBAL Duplicate(HGLOBAL block)
{
    if (!block) return nullptr;
    // The whole block is copied by its allocated size, whatever it holds.
    const SIZE_T size = GlobalSize(block);
    HGLOBAL copy = GlobalAlloc(GHND, size);
    if (!copy) return nullptr;
    std::memcpy(GlobalLock(copy), GlobalLock(block), size);
    GlobalUnlock(block);
    GlobalUnlock(copy);
    return copy;
}

}  // namespace

shr::GString PageSetupHandleText(HGLOBAL handle)
{
    if (!handle) return {};
    // A block can be larger than was asked for, so its size is only the upper bound and the text
    // ends at the first zero.
    const SIZE_T count = GlobalSize(handle) / sizeof(char16_t);
    const auto* p = static_cast<const char16_t*>(GlobalLock(handle));
    std::size_t n = 0;
    while (n < count && p[n]) ++n;
    shr::GString text(p, static_cast<int>(n));
    GlobalUnlock(handle);
    return text;
}

void wlFreePageSetupHandles(PageSetup& setup)
{
    if (setup.deviceMode) GlobalFree(setup.deviceMode);
    if (setup.deviceNames) GlobalFree(setup.deviceNames);
    setup.deviceMode = setup.deviceNames = nullptr;
}

// Existing handles are overwritten without being freed, so the record must not own any on entry.
// Header, footer and the other defaults are set even when the result is false.
bool wlInitPageSetup(PageSetup& setup)
{
    setup = PageSetup{};
    SetText(setup.header, u"<&><F>");
    SetText(setup.footer, u"<T><&><D><&>Page <P> of <C>");
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) return false;
    const QPageSize page = printer.defaultPageSize();
    const QString settings = QString("Paper=%1\nDuplex=%2\nColor=%3\n")
                                 .arg(page.key())
                                 .arg(static_cast<int>(printer.defaultDuplexMode()))
                                 .arg(static_cast<int>(printer.defaultColorMode()));
    setup.deviceNames = TextHandle(printer.printerName());
    setup.deviceMode = TextHandle(settings);
    if (!setup.deviceNames || !setup.deviceMode) {
        wlFreePageSetupHandles(setup);
        return false;
    }
    return true;
}

bool SetPageSetupPrinter(PageSetup& setup, const shr::GString& printerName, const shr::GString& settings)
{
    // The old blocks go first, so a failure below leaves the record without a printer instead of
    // with the previous one.
    wlFreePageSetupHandles(setup);
    setup.deviceNames = TextHandle(QString::fromUtf16(printerName.GetString(), printerName.GetLength()));
    setup.deviceMode = TextHandle(QString::fromUtf16(settings.GetString(), settings.GetLength()));
    if (setup.deviceNames && setup.deviceMode) return true;
    wlFreePageSetupHandles(setup);
    return ReportError(kPageSetupSource, __LINE__, kOutOfMemory);
}

bool wlCopyPageSetup(PageSetup& destination, const PageSetup& source)
{
    // For a moment the destination shares the source's blocks. Both handles must be replaced
    // before the failure check, or freeing the destination would free the source's memory. Handles
    // the destination already owned are not freed here.
    destination = source;
    destination.deviceMode = Duplicate(source.deviceMode);
    destination.deviceNames = Duplicate(source.deviceNames);
    if ((source.deviceMode && !destination.deviceMode) || (source.deviceNames && !destination.deviceNames)) {
        wlFreePageSetupHandles(destination);
        return ReportError(kPageSetupSource, 334, kOutOfMemory);
    }
    return true;
}

shr::GString DeviceModeValue(HGLOBAL deviceMode, const char16_t* key)
{
    const QStringList lines = ToQString(PageSetupHandleText(deviceMode)).split('\n');
    // The equals sign is part of the match, so a key does not match a longer key that begins with
    // it. A missing key and an empty value both give an empty string.
    const QString prefix = QString::fromUtf16(key) + '=';
    for (const QString& line : lines)
        if (line.startsWith(prefix)) return FromQString(line.mid(prefix.size()));
    return {};
}

bool SetDeviceModeValue(HGLOBAL& deviceMode, const char16_t* key, const shr::GString& value)
{
    // The empty piece after the last newline is skipped; otherwise each edit would add a blank
    // line. A null handle simply starts a new list.
    QStringList lines = ToQString(PageSetupHandleText(deviceMode)).split('\n', Qt::SkipEmptyParts);
    const QString prefix = QString::fromUtf16(key) + '=';
    bool found = false;
    for (QString& line : lines)
        if (line.startsWith(prefix)) {
            line = prefix + ToQString(value);
            found = true;
        }
    if (!found) lines << prefix + ToQString(value);
    const std::u16string text = (lines.join('\n') + '\n').toStdU16String();
    HGLOBAL block = GlobalAlloc(GHND, (text.size() + 1) * sizeof(char16_t));
    if (!block) return ReportError(kPageSetupSource, __LINE__, kOutOfMemory);
    std::copy(text.begin(), text.end(), static_cast<char16_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    // The old block is freed only once the new one is complete, so a failed allocation leaves the
    // settings as they were.
    if (deviceMode) GlobalFree(deviceMode);
    deviceMode = block;
    return true;
}

QPageSize PageSizeByKey(const QString& key)
{
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const auto sizeId = static_cast<QPageSize::PageSizeId>(id);
        if (QPageSize::key(sizeId) == key) return QPageSize(sizeId);
    }
    return QPageSize();
}

void ApplyPaperToPrinter(QPrinter& printer, const shr::GString& paper, int orientation)
{
    const QPageSize size = PageSizeByKey(ToQString(paper));
    // An unknown paper name leaves the printer's current size alone.
    if (size.isValid()) printer.setPageSize(size);
    if (orientation >= 0) printer.setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool SetPageSetupFromPrinter(PageSetup& setup, const QPrinter& printer)
{
    shr::GString settings;
    // Qt numbers portrait 0 and landscape 1, the values ApplyPaperToPrinter expects. The temporary
    // strings last until the call to Format ends.
    settings.Format(u"Paper=%s\nOrientation=%d\nColor=%d\nDuplex=%d\n", FromQString(printer.pageLayout().pageSize().key()).GetString(),
                    static_cast<int>(printer.pageLayout().orientation()), static_cast<int>(printer.colorMode()),
                    static_cast<int>(printer.duplex()));
    return SetPageSetupPrinter(setup, FromQString(printer.printerName()), settings);
}

}  // namespace wkslib2
