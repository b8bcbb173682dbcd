// commonlib's logger: one process-wide instance, shr::g_Logger.
//
// A message carries a level made of type bits (1 errors, 2 warnings,
// 4 information, 8 details; 16 marks an emphasised line and is added to one
// of the others). A message is written when logging is enabled and its level
// shares a bit with the type mask. Until an output file is set, written
// lines collect in memory, so that messages from early start-up are not lost.
//
// A crash handler cannot take the logger's lock (the crashed thread or
// another one may hold it) nor allocate: SendFromSignal writes a line
// straight to the log file's descriptor and is async-signal-safe.
#pragma once

#include <commonlib/GString.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace shr {

enum LogType : unsigned {
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_INFO = 4,
    LOG_DETAIL = 8,
    LOG_EMPHASIS = 16,
    LOG_ALL = 31,
};

class CLogger {
public:
    CLogger() = default;
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    void Enable(bool enable);
    bool IsEnabled() const;

    void SetTypeMask(unsigned mask);
    unsigned GetTypeMask() const;

    // Prefixes of each line: the writing thread's id and the local time,
    // and the process id (for a process that shares another's log file).
    void SetPrefixes(bool threadId, bool time, bool processId = false);

    // Sends every later line to the file (UTF-8), appending or starting it
    // anew; either way each line goes to the end of the file, so that lines
    // that other processes add to it are kept. The lines collected in memory so far are dropped from memory;
    // take them with GetBufferedMessages first. False when the file cannot
    // be opened; the lines then keep collecting in memory. An empty path
    // closes the file and collects in memory again.
    bool SetOutputFile(const GString& path, bool append);
    GString GetOutputFile() const;

    // The lines collected in memory (each ending in a line feed), and
    // their removal.
    GString GetBufferedMessages() const;
    void ClearBufferedMessages();

    void Send(unsigned level, const GString& text);

    // Writes the line (UTF-8, without its line feed; cut at 400 bytes) to
    // the log file with one write(), without the lock and without
    // allocation: the only way to log from a signal handler. Lines go
    // nowhere while they collect in memory. False when nothing was written.
    bool SendFromSignal(unsigned level, const char* text) const;

    // printf-style, with the class library's typed arguments (%s takes wide text).
    template <typename... Args>
    void SendVA(unsigned level, const char16_t* format, const Args&... args)
    {
        if (!Wants(level)) return;
        Send(level, GString(mfc::Format(format ? format : u"", args...)));
    }

    // Writes the logger's settings (mask, prefixes, output) at level 4.
    void LogAllConfigInfo();

    // True when a message of this level would be written.
    bool Wants(unsigned level) const;

private:
    std::string MakeLine(unsigned level, const GString& text) const;

    mutable std::mutex m_mutex;
    // Read without the lock by SendFromSignal; written under it.
    std::atomic<bool> m_enabled = false;
    std::atomic<unsigned> m_mask = LOG_ALL;
    std::atomic<bool> m_threadPrefix = false;
    std::atomic<bool> m_timePrefix = false;
    std::atomic<bool> m_processPrefix = false;
    std::atomic<int> m_fd = -1;                 // the file's descriptor
    mutable std::atomic<long> m_utcOffset = 0;  // seconds east of UTC at the last timed line
    std::FILE* m_file = nullptr;
    GString m_filePath;
    std::string m_buffer;  // UTF-8 lines while there is no file
};

extern CLogger g_Logger;

// Logs the entry into a named scope when constructed and its exit when destroyed.
class ScopedLogMessage {
public:
    explicit ScopedLogMessage(const GString& name);
    ~ScopedLogMessage();
    ScopedLogMessage(const ScopedLogMessage&) = delete;
    ScopedLogMessage& operator=(const ScopedLogMessage&) = delete;

private:
    GString m_name;
};

// The user's application-data folder (the XDG data home), created when
// missing; empty when it cannot be found or created.
GString GetUserAppDataFolder();

}  // namespace shr
