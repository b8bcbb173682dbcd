// The page that a help address names: the topic beside the help file (at
// its part), else the contents; nothing without a help file.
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

}  // namespace
