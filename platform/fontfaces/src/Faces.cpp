/*
 * Fills one shared list of font faces from Qt's font database on the first Instance call and hands
 * out that same list afterwards.
 */
#include <fontfaces/Faces.h>

#include <QFontDatabase>
#include <QGuiApplication>

namespace typo {

CSystemFaceInfo::CSystemFaceInfo()
{
    // Without an application object the list stays empty, and later Instance calls do not retry.
    if (!QGuiApplication::instance()) return;  // the font database needs the GUI
    const QFontDatabase database;
    const QStringList families = database.families();
    for (const QString& f : families) {
        const shr::GString family = shr::GString::FromUtf8(f.toStdString());
        m_faces.emplace_back(family, 1, database.isFixedPitch(f) ? std::uint8_t(0) : TMPF_FIXED_PITCH);
    }
}

CSystemFaceInfo& CSystemFaceInfo::Instance()
{
    static CSystemFaceInfo info;
    return info;
}

}  // namespace typo
