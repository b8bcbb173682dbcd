/*
 * Builds the option table once in the constructor and serves it by name. Text, Flag and Number all
 * go through the linear scan in Option and fall back to an empty string, false or 0 when no row
 * has that name, so callers need no check of their own. A misspelt name therefore reads like an
 * unset option.
 */
#include "SenderState.h"

#include <ctime>

namespace vtcrash {

namespace {

CrashOption TextRow(const char* name, int capacity)
{
    CrashOption row;
    row.name = QString::fromLatin1(name);
    row.kind = OptionKind::Text;
    row.capacity = capacity;
    return row;
}

CrashOption FlagRow(const char* name)
{
    CrashOption row;
    row.name = QString::fromLatin1(name);
    row.kind = OptionKind::Flag;
    return row;
}

}  // namespace

std::uint32_t SystemTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened to 64 bits before the multiplication, so the sum itself does not
    // overflow. The cast below keeps the low 32 bits, so the count starts again at 0 after
    // 4294967296 ms, about 49.7 days.
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

SenderState::SenderState() : tickCount(SystemTickCount)
{
    options.push_back(TextRow("PRODUCT", 260));
    options.push_back(TextRow("DISPLAYPRODUCT", 260));
    options.push_back(TextRow("VERSION", 260));
    // The ten URL rows follow VERSION, which makes 3 + 10 + 3 + 3 + 1 + 1 = 21 rows in all.
    for (int slot = 0; slot < kUrlSlots; ++slot)
        options.push_back(TextRow(UrlOptionName(slot).toLatin1().constData(), 260));
    options.push_back(TextRow("PROMPTDETAILS", 1024));
    options.push_back(TextRow("PROMPTEMAIL", 1024));
    options.push_back(TextRow("REPROMPTEMAIL", 1024));
    options.push_back(FlagRow("NONFATAL"));
    options.push_back(FlagRow("EMAILNAG"));
    options.push_back(FlagRow("SCREENSHOT"));
    CrashOption processId;
    processId.name = QStringLiteral("PROCESSID");
    processId.kind = OptionKind::Number;
    options.push_back(processId);
    options.push_back(FlagRow("NOWARNONOPENFILES"));
}

QString SenderState::UrlOptionName(int slot)
{
    return slot == 0 ? QStringLiteral("URL") : QStringLiteral("URL%1").arg(slot);
}

CrashOption* SenderState::Option(const QString& name)
{
    for (CrashOption& row : options)
        if (row.name == name) return &row;
    return nullptr;
}

const CrashOption* SenderState::Option(const QString& name) const
{
    return const_cast<SenderState*>(this)->Option(name);
}

QString SenderState::Text(const QString& name) const
{
    const CrashOption* row = Option(name);
    return row ? row->text : QString();
}

bool SenderState::Flag(const QString& name) const
{
    const CrashOption* row = Option(name);
    return row && row->flag;
}

std::uint32_t SenderState::Number(const QString& name) const
{
    const CrashOption* row = Option(name);
    return row ? row->number : 0;
}

void SenderState::SetText(const QString& name, const QString& value)
{
    // The capacity counts a terminator, so a row of 260 keeps at most 259 characters and drops the
    // rest. An unknown name is ignored.
    if (CrashOption* row = Option(name)) row->text = value.left(row->capacity - 1);
}

QString SenderState::DisplayName(const QString& generic) const
{
    const QString display = Text(QStringLiteral("DISPLAYPRODUCT"));
    if (display.isEmpty()) return Text(QStringLiteral("PRODUCT"));
    // The word is matched in any letter case, but only as the whole value.
    if (display.compare(QLatin1String("generic"), Qt::CaseInsensitive) == 0) return generic;
    return display;
}

std::vector<QString> SenderState::IncludedFiles() const
{
    std::vector<QString> files;
    for (const ReportFile& file : reportFiles)
        if (!file.excluded) files.push_back(file.path);
    return files;
}

}  // namespace vtcrash
