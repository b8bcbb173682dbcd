// Every help topic that the program can send opens the page and place that
// the guide's map gives it in the help that ships with the program: the commands (F1 in a tool sends its command's
// context), the tools that are no command of a menu, the dialog templates (F1 and the Help buttons send the template's
// context) and the topics that the worksheet, the online-map downloader and the wizards send by name. They are gathered
// from the sources and the command tables, so that a dialog, a tool or a topic added later is checked too.
#include "app/AreaInstall.h"
#include "doc/CommandTable.h"
#include "doc/DocAttrServices.h"
#include "doc/DocSettings.h"
#include "doc/Tool.h"
#include "view/MainFrm.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WinApp.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <map>
#include <string>

#ifndef PLOTIX_SOURCE_ROOT
#error "PLOTIX_SOURCE_ROOT names the sources"
#endif

namespace {

// A topic and where it comes from, for the message of a failure.
using Topics = std::map<QString, std::string>;

QString Hex(DWORD_PTR context) { return QString::fromUtf16(AfxHelpContextTopic(context).GetString()); }

// The program's sources (not its tests), without the lines that are remarks.
QHash<QString, QString> ProgramSources()
{
    QHash<QString, QString> sources;
    const QDir root(QStringLiteral(PLOTIX_SOURCE_ROOT));
    for (const char* top :
         {"src", "platform", "attribute_ui", "plotix_ui", "error_reporting", "corla", "crash_sender"}) {
        QDirIterator it(root.filePath(QString::fromLatin1(top)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/tests/"))) continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            QString text;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QStringLiteral("//"))) text += line + QLatin1Char('\n');
            sources.insert(root.relativeFilePath(path), text);
        }
    }
    return sources;
}

// The value of a named id: "NAME = 123" (an enumerator or a constant) or
// "#define NAME 123" in the text; -1 when there is none or more than one.
long long ValueIn(const QString& text, const QString& name)
{
    const QRegularExpression assigned(
        QStringLiteral("\\b%1\\s*=\\s*(0x[0-9A-Fa-f]+|\\d+)\\b|#define\\s+%1\\s+(\\d+)\\b")
            .arg(QRegularExpression::escape(name)));
    long long value = -1;
    for (auto it = assigned.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString digits = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        const long long found = digits.toLongLong(nullptr, 0);
        if (value >= 0 && found != value) return -1;
        value = found;
    }
    return value;
}

// The value of a class's own name ("CCalibrationEntry::IDD"): the first
// one in the class's body, looked for in the texts in their order; -1 when
// there is none.
long long ClassValue(const QStringList& texts, const QString& qualified)
{
    const QString owner = qualified.section(QStringLiteral("::"), 0, -2),
                  name = qualified.section(QStringLiteral("::"), -1);
    const QRegularExpression opening(
        QStringLiteral("\\b(?:class|struct)\\s+(?:\\w+\\s+)?%1\\b[^;{]*\\{").arg(QRegularExpression::escape(owner)));
    const QRegularExpression assigned(QStringLiteral("\\b%1\\s*=\\s*(\\d+)\\b").arg(QRegularExpression::escape(name)));
    for (const QString& text : texts) {
        const auto open = opening.match(text);
        if (!open.hasMatch()) continue;
        // the body up to the class's closing "};" at the start of a line
        const int end = text.indexOf(QStringLiteral("\n};"), open.capturedEnd());
        const auto value = assigned.match(text.mid(open.capturedEnd(), end < 0 ? -1 : end - open.capturedEnd()));
        if (value.hasMatch()) return value.captured(1).toLongLong();
    }
    return -1;
}

// The value of a name used in the source: a class's own in its class, else
// in the source and the headers it includes (found by their file names),
// else anywhere in the sources.
long long Resolve(const QHash<QString, QString>& sources, const QString& path, const QString& name)
{
    bool ok = false;
    const long long number = name.toLongLong(&ok, 0);
    if (ok) return number;
    QString near = sources.value(path);
    const QRegularExpression include(QStringLiteral("#include\\s+[\"<]([^\">]+)[\">]"));
    for (auto it = include.globalMatch(sources.value(path)); it.hasNext();) {
        const QString header = QFileInfo(it.next().captured(1)).fileName();
        for (auto s = sources.cbegin(); s != sources.cend(); ++s)
            if (QFileInfo(s.key()).fileName() == header) near += s.value();
    }
    if (name.contains(QStringLiteral("::"))) {
        // a class named by a short alias of the file ("using D = CMatchFilterDlg;"); two
        // classes of one name in different libraries: the one the file includes
        const QString owner = name.section(QStringLiteral("::"), 0, -2);
        const auto alias = QRegularExpression(QStringLiteral("\\busing\\s+%1\\s*=\\s*(\\w+)\\s*;").arg(owner))
                               .match(sources.value(path));
        QStringList paths = sources.keys();
        paths.sort();
        QStringList texts{near};
        for (const QString& other : paths) texts.append(sources.value(other));
        return ClassValue(texts, alias.hasMatch()
                                     ? alias.captured(1) + QStringLiteral("::") + name.section(QStringLiteral("::"), -1)
                                     : name);
    }
    if (const long long value = ValueIn(near, name); value >= 0) return value;
    // a class's own IDD is named in its class only
    if (name == QStringLiteral("IDD")) return -1;
    QString all;
    for (const QString& text : sources) all += text;
    return ValueIn(all, name);
}

// The contexts of the dialog templates: a template starts with its id and
// caption, its size and its font ("{ 533, u"Tolerance Settings", 260, 150,
// u"Sans", ...").
void AddDialogTemplates(const QHash<QString, QString>& sources, Topics& topics, std::vector<std::string>& unknown)
{
    const QRegularExpression shape(QStringLiteral(
        "\\b((?:\\w+::)?IDD\\w*|\\d+)\\s*,\\s*u\"((?:[^\"\\\\]|\\\\.)*)\"\\s*,\\s*\\w+\\s*,\\s*\\w+\\s*,\\s*u\""));
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
        if (!s.value().contains(QStringLiteral("DlgTemplate"))) continue;
        for (auto it = shape.globalMatch(s.value()); it.hasNext();) {
            const auto match = it.next();
            const long long id = Resolve(sources, s.key(), match.captured(1));
            const std::string where = s.key().toStdString() + ": dialog \"" + match.captured(2).toStdString() + "\"";
            if (id <= 0) unknown.push_back(where + " (" + match.captured(1).toStdString() + ")");
            else topics.emplace(Hex(HID_BASE_RESOURCE + static_cast<DWORD_PTR>(id)), where);
        }
    }
}

// The contexts of tools that are pushed under an id of their own.
void AddTools(const QHash<QString, QString>& sources, Topics& topics)
{
    const QRegularExpression tool(QStringLiteral("\\bCTool\\(\\s*([A-Za-z_][\\w:]*)\\s*\\)"));
    for (auto s = sources.cbegin(); s != sources.cend(); ++s)
        for (auto it = tool.globalMatch(s.value()); it.hasNext();) {
            QString name = it.next().captured(1);
            name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
            const long long id = Resolve(sources, s.key(), name);
            // a tool made under its caller's id is a command's
            if (id > 0)
                topics.emplace(Hex(HID_BASE_COMMAND + static_cast<DWORD_PTR>(id)),
                               s.key().toStdString() + ": tool " + name.toStdString());
        }
}

// The topics sent by name: "name.htm" in the program's texts.
void AddNamedTopics(const QHash<QString, QString>& sources, Topics& topics)
{
    const QRegularExpression named(QStringLiteral("\"([A-Za-z0-9_\\-]+\\.htm(?:#[\\w\\-]+)?)\""));
    for (auto s = sources.cbegin(); s != sources.cend(); ++s)
        for (auto it = named.globalMatch(s.value()); it.hasNext();)
            topics.emplace(it.next().captured(1), s.key().toStdString());
}

// The guide's map of help topics: each topic (in lower case, as topics are
// compared) with its page and place; a topic given twice is reported.
QHash<QString, QString> TopicMap(std::vector<std::string>& twice)
{
    QHash<QString, QString> map;
    QFile file(QDir(QStringLiteral(PLOTIX_SOURCE_ROOT)).filePath(QStringLiteral("guide/topics.map")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() < 2) continue;
        const QString topic = fields[0].toLower();
        if (map.contains(topic)) twice.push_back(fields[0].toStdString());
        else map.insert(topic, fields[1]);
    }
    return map;
}

// The help opens the topic at the page and place the map gives it (a topic
// sent by its page's own name, at that page), or why it does not.
::testing::AssertionResult OpensItsTopic(const CString& helpFile, const QHash<QString, QString>& map,
                                         const QString& topic)
{
    const CString address = helpFile + CString(u"::/") + CString(reinterpret_cast<const char16_t*>(topic.utf16()));
    const QString page = QString::fromUtf16(CWinApp::ResolveHelpPage(address).GetString());
    const QString file = page.section(QLatin1Char('#'), 0, 0), part = page.section(QLatin1Char('#'), 1);
    if (file.isEmpty()) return ::testing::AssertionFailure() << "no help at all";
    const QString shown = QFileInfo(file).fileName() + (part.isEmpty() ? QString() : QLatin1Char('#') + part);
    const QString own = map.value(topic.toLower(), topic);
    if (shown != own)
        return ::testing::AssertionFailure()
               << "opens " << shown.toStdString() << ", not its own " << own.toStdString();
    // a topic the help does not know opens the contents at its top
    if (QFileInfo(file).fileName() == QStringLiteral("index.htm") && part.isEmpty() &&
        topic != QStringLiteral("index.htm"))
        return ::testing::AssertionFailure() << "only the contents";
    if (!part.isEmpty()) {
        QFile html(file);
        if (!html.open(QIODevice::ReadOnly) ||
            !QString::fromUtf8(html.readAll()).contains(QStringLiteral("name=\"%1\"").arg(part)))
            return ::testing::AssertionFailure()
                   << QFileInfo(file).fileName().toStdString() << " has no place " << part.toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(HelpTopics, EveryTopicTheProgramSendsOpensItsOwnPageAndPlace)
{
    const CString helpFile(
        reinterpret_cast<const char16_t*>((QCoreApplication::applicationDirPath() + "/AppData/Plotix.chm").utf16()));
    ASSERT_TRUE(QFileInfo(QString::fromUtf16(helpFile.GetString())).isFile());

    Topics topics;
    {
        CMemoryDocSettings settings;
        CDocAttrServices attributes;
        plotix_app::InstallAreas(settings, attributes);
        for (const CommandTable& table : GetCommandTables())
            for (const CommandRow& row : table.rows)
                topics.emplace(Hex(HID_BASE_COMMAND + row.id), table.area + " command " + std::to_string(row.id));
        plotix_app::UninstallAreaServices();
    }
    const QHash<QString, QString> sources = ProgramSources();
    std::vector<std::string> unknown;
    AddDialogTemplates(sources, topics, unknown);
    AddTools(sources, topics);
    AddNamedTopics(sources, topics);
    // Help > Tutorial
    topics.emplace(Hex(ID_HELP_TUTORIAL), "Help > Tutorial");

    // the gathering finds what it must: a dialog, a tool, the worksheet's and the downloader's topics
    for (const QString& known : {Hex(HID_BASE_RESOURCE + 533), Hex(HID_BASE_COMMAND + ID_TOOL_POLYLINE),
                                 QStringLiteral("wks-DLG_SORT.htm"), QStringLiteral("Corla-DownloadOnlineMaps.htm")})
        EXPECT_TRUE(topics.count(known)) << known.toStdString();
    for (const std::string& where : unknown) ADD_FAILURE() << "no id found for " << where;
    std::vector<std::string> twice;
    const QHash<QString, QString> map = TopicMap(twice);
    for (const std::string& topic : twice) ADD_FAILURE() << topic << " has two lines in the map";
    for (const auto& [topic, where] : topics)
        EXPECT_TRUE(OpensItsTopic(helpFile, map, topic)) << topic.toStdString() << " from " << where;
}
