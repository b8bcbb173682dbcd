/*
 * Shows the wait cursor for the object's lifetime; nested objects stack.
 */
#include "mfcwnd/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

// Without a QGuiApplication, both override calls are skipped.
CWaitCursor::CWaitCursor() : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (m_shown) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor()
{
    if (m_shown) QGuiApplication::restoreOverrideCursor();
}
