#include <commonlib/Logger.h>

#include <QDir>
#include <QStandardPaths>

#include <chrono>
#include <ctime>
#include <unistd.h>

namespace shr {

CLogger g_Logger;

namespace {

// Lines kept in memory before a file is set; the oldest go first beyond this.
constexpr std::size_t kMaxBuffered = 4u << 20;

const char* LevelName(unsigned level)
{
    if (level & LOG_ERROR) return (level & LOG_EMPHASIS) ? "ERROR*" : "ERROR";
    if (level & LOG_WARNING) return (level & LOG_EMPHASIS) ? "WARN*" : "WARN";
    if (level & LOG_INFO) return (level & LOG_EMPHASIS) ? "INFO*" : "INFO";
    if (level & LOG_DETAIL) return (level & LOG_EMPHASIS) ? "DETAIL*" : "DETAIL";
    return (level & LOG_EMPHASIS) ? "NOTE*" : "NOTE";
}

}  // namespace

CLogger::~CLogger()
{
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

void CLogger::SetPrefixes(bool threadId, bool time)
{
    std::lock_guard lock(m_mutex);
    m_threadPrefix = threadId;
    m_timePrefix = time;
}

bool CLogger::SetOutputFile(const GString& path, bool append)
{
    std::FILE* file = path.IsEmpty() ? nullptr : std::fopen(path.ToUtf8().c_str(), append ? "ab" : "wb");
    std::lock_guard lock(m_mutex);
    if (path.IsEmpty()) {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        m_filePath.Empty();
        return true;
    }
    if (!file) return false;
    if (m_file) std::fclose(m_file);
    m_file = file;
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
    std::lock_guard lock(m_mutex);
    return m_enabled && (level & m_mask) != 0;
}

std::string CLogger::MakeLine(unsigned level, const GString& text) const
{
    std::string line;
    if (m_timePrefix) {
        auto now = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(now);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[40];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        char withMs[48];
        std::snprintf(withMs, sizeof withMs, "%s.%03d ", stamp, static_cast<int>(ms));
        line += withMs;
    }
    if (m_threadPrefix) {
        char tid[32];
        std::snprintf(tid, sizeof tid, "[%u] ", static_cast<unsigned>(gettid()));
        line += tid;
    }
    line += LevelName(level);
    line += ": ";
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
        std::size_t cut = m_buffer.find('\n', m_buffer.size() - kMaxBuffered / 2);
        m_buffer.erase(0, cut == std::string::npos ? m_buffer.size() : cut + 1);
    }
}

void CLogger::LogAllConfigInfo()
{
    unsigned mask;
    bool threadPrefix, timePrefix;
    GString path;
    {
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
    return GString(std::u16string(reinterpret_cast<const char16_t*>(folder.utf16()), folder.size()));
}

}  // namespace shr
