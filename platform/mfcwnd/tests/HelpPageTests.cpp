// The page that a help address names: the topic beside the help file (at
// its part), or the page that the help's map gives it, else the contents;
// nothing without a help file. A help context is the topic of its number.
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WinApp.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(HelpPage, ATopicOpensItsPageAndAnyOtherTopicTheContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("My#Help/Help")));
    const QString root = dir.path() + QStringLiteral("/My#Help");
    for (const QString& name : {QStringLiteral("/Help.chm"), QStringLiteral("/Help/index.htm"),
                                QStringLiteral("/Help/tour.htm"), QStringLiteral("/secret.htm")}) {
        QFile file(root + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString help = root + QStringLiteral("/Help.chm");
    const QString pages = root + QStringLiteral("/Help/");
    const struct {
        QString address, page;
    } cases[] = {
        {help, pages + "index.htm"},
        {help + "::/tour.htm", pages + "tour.htm"},
        {help + "::/tour.htm#saving", pages + "tour.htm#saving"},
        // no page of its own: the contents, without the part
        {help + "::/tablet_calibration_wizard.htm", pages + "index.htm"},
        {help + "::/missing.htm#part", pages + "index.htm"},
        // nothing outside the help's folder
        {help + "::/../secret.htm", pages + "index.htm"},
        {help + "::/" + root + "/secret.htm", pages + "index.htm"},
        {QString(), QString()},
        {QStringLiteral("::/tour.htm"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const CString found = CWinApp::ResolveHelpPage(CString(reinterpret_cast<const char16_t*>(c.address.utf16())));
        EXPECT_EQ(QString::fromUtf16(found.GetString()), c.page);
    }
    // a help folder without contents: only its pages
    ASSERT_TRUE(QFile::remove(pages + "index.htm"));
    EXPECT_TRUE(CWinApp::ResolveHelpPage(CString(reinterpret_cast<const char16_t*>(help.utf16()))).IsEmpty());
    EXPECT_FALSE(
        CWinApp::ResolveHelpPage(CString(reinterpret_cast<const char16_t*>((help + "::/tour.htm").utf16()))).IsEmpty());
}

// The map "topics.map" beside the pages: a context's topic and a name to a
// page at its place; a map line cannot lead outside the help.
TEST(HelpPage, TheMapGivesContextsAndNamedTopicsTheirPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Help")));
    for (const QString& name : {QStringLiteral("/Help.chm"), QStringLiteral("/Help/index.htm"),
                                QStringLiteral("/Help/editing.htm"), QStringLiteral("/secret.htm")}) {
        QFile file(dir.path() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile map(dir.path() + QStringLiteral("/Help/topics.map"));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write(
        "# remarks and blank lines are left alone\n\n"
        "0x20215   editing.htm#tolerances   # dialog 533\n"
        "wks-DLG_SORT.htm editing.htm\n"
        "0x10001 ../secret.htm\n"
        "lonely\n");
    map.close();
    EXPECT_EQ(AfxHelpContextTopic(HID_BASE_RESOURCE + 533), CString(u"0x20215"));
    const QString help = dir.path() + QStringLiteral("/Help.chm"), pages = dir.path() + QStringLiteral("/Help/");
    const struct {
        QString topic, page;
    } cases[] = {
        {QString::fromUtf16(AfxHelpContextTopic(HID_BASE_RESOURCE + 533).GetString()),
         pages + "editing.htm#tolerances"},
        // topics are compared without regard to case
        {QStringLiteral("0x20215"), pages + "editing.htm#tolerances"},
        {QStringLiteral("WKS-dlg_sort.htm"), pages + "editing.htm"},
        // a page of its own needs no line
        {QStringLiteral("editing.htm"), pages + "editing.htm"},
        // a line outside the help, a line without a page, no line: the contents
        {QStringLiteral("0x10001"), pages + "index.htm"},
        {QStringLiteral("lonely"), pages + "index.htm"},
        {QStringLiteral("0x20216"), pages + "index.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic.toStdString());
        const QString address = help + QStringLiteral("::/") + c.topic;
        const CString found = CWinApp::ResolveHelpPage(CString(reinterpret_cast<const char16_t*>(address.utf16())));
        EXPECT_EQ(QString::fromUtf16(found.GetString()), c.page);
    }
}

}  // namespace
