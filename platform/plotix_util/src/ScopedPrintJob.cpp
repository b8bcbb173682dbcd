/*
 * Brackets a print job: StartDocW opens the painter on the printer, and the destructor ends it,
 * aborting first unless the success flag is set.
 */
#include <plotix_util/ScopedPrintJob.h>

#include <QPainter>
#include <QPrinter>
#include <QString>

namespace plotix_util {

ScopedPrintJob::ScopedPrintJob(QPrinter& printer, QPainter& painter, const bool& success)
    : m_printer(printer), m_painter(painter), m_success(success)
{
}

ScopedPrintJob::~ScopedPrintJob()
{
    if (!m_started) return;
    if (!m_success) m_printer.abort();
    if (m_painter.isActive()) m_painter.end();
}

bool ScopedPrintJob::StartDocW(const char16_t* documentName)
{
    m_printer.setDocName(QString::fromUtf16(documentName ? documentName : u""));
    m_started = m_painter.begin(&m_printer);
    return m_started;
}

void ScopedPrintJob::AbortDoc()
{
    if (!m_started) return;
    m_printer.abort();
    if (m_painter.isActive()) m_painter.end();
    // Keeps the destructor from aborting and ending the job again.
    m_started = false;
}

}  // namespace plotix_util
