#include "Startup.h"

#include "Exceptions.h"
#include "Log.h"
#include "Settings.h"

#include <QDir>
#include <QThread>

namespace corla {

void SetUpLogFile()
{
    const QString folder = GetSharedFolder();
    if (!QDir().mkpath(folder))
        throw Exception(u"src\\main.cpp", 84, QStringToGString(QStringLiteral("Unable to create folder %1").arg(folder)));
    const QString file = folder + QStringLiteral("/corla.log");
    const QString early = GStringToQString(shr::g_Logger.GetBufferedMessages()).trimmed();
    shr::g_Logger.SetOutputFile(QStringToGString(file), false);
    shr::g_Logger.SetTypeMask(shr::LOG_ALL);
    shr::g_Logger.SetPrefixes(true, true);
    Log(4, QStringLiteral("Main UI thread Id = %1")
               .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16));
    if (early.isEmpty()) return;
    for (const QString& line : early.split(QLatin1Char('\n'))) Log(4, QStringLiteral("Early message: %1").arg(line));
}

}  // namespace corla
