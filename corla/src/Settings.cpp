/*
 * Parses the command line into one process-wide record and answers where Corla's files and program
 * live. ReadCommandLine writes the record without a lock, so it has to finish before other threads
 * call the getters; the report parent is a separate atomic that can change during the run. The
 * folder functions work out their paths afresh on each call, and GetSharedFolder passes on an
 * exception from GetUserAppDataFolder.
 */
#include "Settings.h"

#include "Exceptions.h"

#include <commonlib/Logger.h>
#include <commonlib/StringConvert.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <cfloat>
#include <sstream>

namespace corla {
namespace {

struct ProcessSettings {
    std::int64_t owner = 0;
    std::uint32_t parent = 0;
    // An inverted box, minimum above maximum, marks "no area"; GetExtents does not hand it out
    // while extentsGiven is false.
    Extents extents{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    bool extentsGiven = false;
};

ProcessSettings g_settings;
std::atomic<QWidget*> g_reportParent{nullptr};

constexpr const char16_t* kSettingsSource = u"src/Settings.cpp";
constexpr int kExtentsCountLine = 113;
// Indexed by field, so the internal error tells which number was bad: a faulty third field reports
// 122.
constexpr int kExtentsFieldLines[4] = {116, 119, 122, 125};

}  // namespace

std::string GetCommandLineValue(int argc, const char* const* argv, const std::string& prefix)
{
    if (!argv || prefix.empty()) return {};
    for (int i = 0; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string argument(argv[i]);
        const std::size_t at = argument.find(prefix);
        // A prefix with nothing after it does not end the search; a later argument may still
        // supply the value.
        if (at == std::string::npos || at + prefix.size() >= argument.size()) continue;
        // Reading one word copes with several options in a single argument: "--owner=12
        // --parent=7" gives "12" for the owner prefix.
        std::istringstream rest(argument.substr(at + prefix.size()));
        std::string word;
        rest >> word;
        return word;
    }
    return {};
}

void ReadCommandLine(int argc, const char* const* argv)
{
    g_settings = ProcessSettings();

    const std::string owner = GetCommandLineValue(argc, argv, "--owner=");
    std::int64_t ownerValue = 0;
    if (shr::StringToInt64(shr::GString(owner.c_str()), ownerValue)) g_settings.owner = ownerValue;

    const std::string parent = GetCommandLineValue(argc, argv, "--parent=");
    std::int64_t parentValue = 0;
    // The range is checked before narrowing, since a cast would wrap: 4294967296 would become 0
    // and -1 would become 4294967295.
    if (shr::StringToInt64(shr::GString(parent.c_str()), parentValue) && parentValue >= 0 && parentValue <= UINT32_MAX)
        g_settings.parent = static_cast<std::uint32_t>(parentValue);

    const std::string extents = GetCommandLineValue(argc, argv, "--extents=");
    if (extents.empty()) return;
    // The value already ends at the first blank, so "1,2,3,4" gives four fields but "1, 2, 3, 4"
    // only one, which is an error.
    const QStringList fields = QString::fromUtf8(extents.c_str()).split(u',', Qt::SkipEmptyParts);
    if (fields.size() != 4) ThrowInternal(kSettingsSource, kExtentsCountLine);
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!shr::StringToDouble(shr::GString(fields[i].toStdU16String()), values[i]))
            ThrowInternal(kSettingsSource, kExtentsFieldLines[i]);
    }
    g_settings.extents = {values[0], values[1], values[2], values[3]};
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Corla extents: %.17g, %.17g, %.17g, %.17g", values[0], values[1], values[2],
                         values[3]);
    // Set last, so a field that fails to parse leaves the extents marked as not given.
    g_settings.extentsGiven = true;
}

std::int64_t GetOwnerWindow() { return g_settings.owner; }

std::uint32_t GetParentProcessId() { return g_settings.parent; }

bool GetExtents(Extents& extents)
{
    if (!g_settings.extentsGiven) return false;
    extents = g_settings.extents;
    return true;
}

QString GetUserAppDataFolder()
{
    const shr::GString folder = shr::GetUserAppDataFolder();
    if (folder.IsEmpty())
        throw shr::Exception(u"Corla", u"src/Environment.cpp", 21,
                             u"The user's application-data folder cannot be found or created.");
    return QString::fromStdU16String(folder.str());
}

QString GetSharedFolder() { return GetUserAppDataFolder() + QStringLiteral("/Vantrel Software/Shared"); }

QString GetUserSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vantrel Software/Shared/Corla.ini");
}

QString GetProgramFolder()
{
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Without an application object Qt cannot supply the folder, so the link to the running
    // executable is resolved and its last part cut off: "/opt/corla/bin/corla" gives
    // "/opt/corla/bin".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

void SetReportParent(QWidget* parent) { g_reportParent = parent; }

QWidget* GetReportParent() { return g_reportParent; }

}  // namespace corla
