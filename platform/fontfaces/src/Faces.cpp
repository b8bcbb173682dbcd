#include <fontfaces/Faces.h>

#include <QFontDatabase>
#include <QGuiApplication>

namespace typo {

CSystemFaceInfo::CSystemFaceInfo()
{
    if (!QGuiApplication::instance()) return;  // the font database needs the GUI
    const QFontDatabase database;
    const QStringList families = database.families();
    for (const QString& f : families)
        m_faces.emplace_back(shr::GString::FromUtf8(f.toStdString()), 1,
                             database.isFixedPitch(f) ? std::uint8_t(0) : TMPF_FIXED_PITCH);
}

CSystemFaceInfo& CSystemFaceInfo::Instance()
{
    static CSystemFaceInfo info;
    return info;
}

}  // namespace typo
