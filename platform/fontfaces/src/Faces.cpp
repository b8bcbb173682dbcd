#include <fontfaces/Faces.h>

#include <QFontDatabase>
#include <QGuiApplication>

namespace typo {

CSystemFaceInfo::CSystemFaceInfo()
{
    if (!QGuiApplication::instance()) return;  // the font database needs the GUI
    const QStringList families = QFontDatabase().families();
    for (const QString& f : families) m_faces.emplace_back(shr::GString::FromUtf8(f.toStdString()));
}

CSystemFaceInfo& CSystemFaceInfo::Instance()
{
    static CSystemFaceInfo info;
    return info;
}

}  // namespace typo
