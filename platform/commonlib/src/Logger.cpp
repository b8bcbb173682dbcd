/*
 * Formats log lines and sends them to a file or, while there is none, to a bounded memory buffer.
 * Send filters, formats and writes under m_mutex, while SendFromSignal reads only atomic members
 * and shares FormatPrefix, which is why the prefix code avoids locks and allocation. MakeLine
 * stores the UTC offset that the signal path later uses for local time. ScopedLogMessage and
 * LogAllConfigInfo log through Send, which locks a non-recursive mutex and so must not be entered
 * with it held.
 */
#include <commonlib/Logger.h>

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <time.h>
#include <unistd.h>

namespace shr {

CLogger g_Logger;

namespace {

// Lines kept in memory before a file is set; the oldest go first beyond this.
constexpr std::size_t kMaxBuffered = 4u << 20;

// The most severe type bit names the line: 5 (error and information) gives ERROR, 18 (warning and
// emphasis) gives WARN*.
const char* LevelName(unsigned level)
{
    if (level & LOG_ERROR) return (level & LOG_EMPHASIS) ? "ERROR*" : "ERROR";
    if (level & LOG_WARNING) return (level & LOG_EMPHASIS) ? "WARN*" : "WARN";
    if (level & LOG_INFO) return (level & LOG_EMPHASIS) ? "INFO*" : "INFO";
    if (level & LOG_DETAIL) return (level & LOG_EMPHASIS) ? "DETAIL*" : "DETAIL";
    return (level & LOG_EMPHASIS) ? "NOTE*" : "NOTE";
}

// Fixed-capacity text for the line prefix; everything here is
// async-signal-safe (no locale, no time-zone lock, no allocation).
struct PrefixText {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;

    void Put(char ch)
    {
        // Characters beyond the capacity are dropped, so a prefix can be cut but cannot overrun
        // its buffer.
        if (length < capacity) out[length++] = ch;
    }
    void Put(const char* text)
    {
        while (*text) Put(*text++);
    }
    void Number(unsigned long long value, int width = 1)
    {
        // Digits come out lowest first and are put in reverse after the padding: 7 at width 3
        // becomes 007. An unsigned 64-bit value has at most 20 digits.
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        for (int i = count; i < width; ++i) Put('0');
        while (count) Put(digits[--count]);
    }
};

// "YYYY-MM-DD HH:MM:SS.mmm " of a local time given as UTC and its offset
// (the civil calendar from a day count, as the C library would give it).
void PutLocalTime(PrefixText& text, const timespec& now, long utcOffset)
{
    const long long local = static_cast<long long>(now.tv_sec) + utcOffset;
    long long days = local / 86400;
    long long second = local % 86400;
    // Division rounds towards zero, so a time before 1970 is moved to the previous day: -1 gives
    // day -1 and second 86399.
    if (second < 0) {
        second += 86400;
        --days;
    }
    // Counts the days from 1 March of year 0, so that a leap day ends its year. Day 0 (1 January
    // 1970) becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, shifted
    // month 10, hence day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const long long month = shifted < 10 ? shifted + 3 : shifted - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    text.Number(static_cast<unsigned long long>(year > 0 ? year : 0), 4);
    text.Put('-');
    text.Number(static_cast<unsigned long long>(month), 2);
    text.Put('-');
    text.Number(static_cast<unsigned long long>(day), 2);
    text.Put(' ');
    text.Number(static_cast<unsigned long long>(second / 3600), 2);
    text.Put(':');
    text.Number(static_cast<unsigned long long>(second / 60 % 60), 2);
    text.Put(':');
    text.Number(static_cast<unsigned long long>(second % 60), 2);
    text.Put('.');
    text.Number(static_cast<unsigned long long>(now.tv_nsec / 1000000), 3);
    text.Put(' ');
}

struct PrefixParts {
    bool time;
    long utcOffset;
    bool process;
    bool thread;
};

// The line's prefix: time, "[pid:tid] " (either part alone without the
// colon), then "LEVEL: ".
std::size_t FormatPrefix(char* out, std::size_t capacity, unsigned level, const PrefixParts& parts)
{
    PrefixText text{out, capacity};
    if (parts.time) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        PutLocalTime(text, now, parts.utcOffset);
    }
    if (parts.process || parts.thread) {
        text.Put('[');
        if (parts.process) text.Number(static_cast<unsigned>(getpid()));
        if (parts.process && parts.thread) text.Put(':');
        if (parts.thread) text.Number(static_cast<unsigned>(gettid()));
        text.Put("] ");
    }
    text.Put(LevelName(level));
    text.Put(": ");
    return text.length;
}

constexpr std::size_t kPrefixCapacity = 96;
constexpr std::size_t kSignalTextCapacity = 400;

}  // namespace

CLogger::~CLogger()
{
    // Withdrawn before the file is closed, so that SendFromSignal no longer picks up a descriptor
    // about to go.
    m_fd = -1;
    if (m_file) std::fclose(m_file);
}

void CLogger::Enable(bool enable)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enable;
}

bool CLogger::IsEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void CLogger::SetTypeMask(unsigned mask)
{
    std::lock_guard lock(m_mutex);
    m_mask = mask;
}

unsigned CLogger::GetTypeMask() const
{
    std::lock_guard lock(m_mutex);
    return m_mask;
}

void CLogger::SetPrefixes(bool threadId, bool time, bool processId)
{
    std::lock_guard lock(m_mutex);
    m_threadPrefix = threadId;
    m_timePrefix = time;
    m_processPrefix = processId;
}

bool CLogger::SetOutputFile(const GString& path, bool append)
{
    // Always written at the end, also when starting anew: other processes
    // (later starts of the program) may add their lines to the same file.
    std::FILE* file = path.IsEmpty() ? nullptr : std::fopen(path.ToUtf8().c_str(), "ab");
    // The append mode keeps old content, so starting anew truncates the file explicitly; a failure
    // there counts as a failure to open.
    if (file && !append && ftruncate(fileno(file), 0) != 0) {
        std::fclose(file);
        file = nullptr;
    }
    std::lock_guard lock(m_mutex);
    if (path.IsEmpty()) {
        m_fd = -1;
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        m_filePath.Empty();
        return true;
    }
    // On failure the previous output, file or memory, stays in use.
    if (!file) return false;
    m_fd = -1;
    if (m_file) std::fclose(m_file);
    m_file = file;
    m_fd = fileno(file);
    m_filePath = path;
    m_buffer.clear();
    return true;
}

GString CLogger::GetOutputFile() const
{
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

GString CLogger::GetBufferedMessages() const
{
    std::lock_guard lock(m_mutex);
    return GString::FromUtf8(m_buffer);
}

void CLogger::ClearBufferedMessages()
{
    std::lock_guard lock(m_mutex);
    m_buffer.clear();
}

bool CLogger::Wants(unsigned level) const
{
    // An early test that spares SendVA the formatting; Send repeats it under its own lock, since
    // the settings may change in between.
    std::lock_guard lock(m_mutex);
    return m_enabled && (level & m_mask) != 0;
}

std::string CLogger::MakeLine(unsigned level, const GString& text) const
{
    if (m_timePrefix) {
        // The offset from UTC, kept for the lines written from a signal handler.
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        // localtime_r may take the time-zone lock, so a signal handler cannot call it. Until a
        // timed line has been made here the offset is 0, and lines from a handler carry UTC.
        m_utcOffset = tm.tm_gmtoff;
    }
    char prefix[kPrefixCapacity];
    const std::size_t length =
        FormatPrefix(prefix, sizeof prefix, level, {m_timePrefix, m_utcOffset, m_processPrefix, m_threadPrefix});
    std::string line(prefix, length);
    line += text.ToUtf8();
    line += '\n';
    return line;
}

void CLogger::Send(unsigned level, const GString& text)
{
    std::lock_guard lock(m_mutex);
    if (!m_enabled || (level & m_mask) == 0) return;
    std::string line = MakeLine(level, text);
    if (m_file) {
        // Flushed per line, so that the log is complete when the process dies.
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
        return;
    }
    m_buffer += line;
    if (m_buffer.size() > kMaxBuffered) {
        // Beyond 4 MiB the search starts 2 MiB before the end and the cut falls after the next
        // line feed, which leaves whole lines and less than 2 MiB. A last line longer than that
        // can empty the buffer.
        std::size_t cut = m_buffer.find('\n', m_buffer.size() - kMaxBuffered / 2);
        m_buffer.erase(0, cut == std::string::npos ? m_buffer.size() : cut + 1);
    }
}

bool CLogger::SendFromSignal(unsigned level, const char* text) const
{
    if (!m_enabled || (level & m_mask) == 0) return false;
    const int fd = m_fd;
    if (fd < 0) return false;
    char line[kPrefixCapacity + kSignalTextCapacity + 1];
    std::size_t length =
        FormatPrefix(line, kPrefixCapacity, level, {m_timePrefix, m_utcOffset, m_processPrefix, m_threadPrefix});
    std::size_t count = text ? std::strlen(text) : 0;
    if (count > kSignalTextCapacity) {
        // text[count] is the first byte left out; while it is a UTF-8 continuation byte the cut
        // moves back. A three-byte character at bytes 399 to 401 makes the count 399, which drops
        // that character whole.
        count = kSignalTextCapacity;
        while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) --count;  // whole characters
    }
    std::memcpy(line + length, text, count);
    length += count;
    line[length++] = '\n';
    const char* data = line;
    // write() may take only part of the line or be interrupted by another signal; the rest is then
    // tried again.
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void CLogger::LogAllConfigInfo()
{
    unsigned mask;
    bool threadPrefix, timePrefix;
    GString path;
    {
        // Copied under the lock and logged after its release, because Send locks the same mutex.
        std::lock_guard lock(m_mutex);
        mask = m_mask;
        threadPrefix = m_threadPrefix;
        timePrefix = m_timePrefix;
        path = m_filePath;
    }
    SendVA(LOG_INFO, u"Logger: type mask %u, thread id prefix %s, time prefix %s", mask, threadPrefix ? u"on" : u"off",
           timePrefix ? u"on" : u"off");
    SendVA(LOG_INFO, u"Logger: output %s", path.IsEmpty() ? GString(u"memory") : path);
}

ScopedLogMessage::ScopedLogMessage(const GString& name) : m_name(name)
{
    g_Logger.SendVA(LOG_INFO, u"Enter %s", m_name);
}

ScopedLogMessage::~ScopedLogMessage() { g_Logger.SendVA(LOG_INFO, u"Leave %s", m_name); }

GString GetUserAppDataFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return GString();
    // QString holds UTF-16, so its units are copied without conversion.
    return GString(std::u16string(reinterpret_cast<const char16_t*>(folder.utf16()), folder.size()));
}

}  // namespace shr
