// One print job on a printer, for as long as the object lives: StartDocW
// opens the job under a document name and the destructor ends it. A job
// whose success flag is still false then (a failed or cancelled run) is
// aborted, so the printer or the file receives nothing of it.
#pragma once

class QPainter;
class QPrinter;

namespace plotix_util {

class ScopedPrintJob {
public:
    // success is read when the job ends.
    ScopedPrintJob(QPrinter& printer, QPainter& painter, const bool& success);
    ~ScopedPrintJob();
    ScopedPrintJob(const ScopedPrintJob&) = delete;
    ScopedPrintJob& operator=(const ScopedPrintJob&) = delete;

    // Starts the job under the document name; false when the printer
    // cannot start it.
    bool StartDocW(const char16_t* documentName);
    bool IsStarted() const { return m_started; }
    // Ends the job at once, dropping what was printed.
    void AbortDoc();

private:
    QPrinter& m_printer;
    QPainter& m_painter;
    const bool& m_success;
    bool m_started = false;
};

}  // namespace plotix_util
