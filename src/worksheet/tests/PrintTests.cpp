// Printing to PDF, checked with pdfinfo and pdftotext.
#include "WorksheetTestSupport.h"

#include "worksheet/WlPrint.h"

#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace wkslib2;
using wks_test::Errors;

namespace {

// Prints small worksheets to PDF files and reads the files back with outside tools, so page
// counts, headers and page numbers are checked in the output itself. A test fills columns that
// take a page each, builds a job with Job, runs it through wlPrintJob and then asks PageCount,
// Pages or Footers. Job also records the output path these readers use, so they look at the job
// built last, and one job has to be checked before the next is built. The header test at the end
// needs no window and calls HeaderSections directly.
struct Printing : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        // Drops reports left by an earlier test; the fit test expects the list to be empty after
        // its first job.
        Errors().reports.clear();
        w = wks2::wksCreateWindow(Wl().engine);
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPageSize(QPageSize(QPageSize::A4));
    }
    void TearDown() override { wks2::wksDestroyWindow(w); }
    // columns of five inches: one to a page
    void Columns(int count)
    {
        for (int c = 0; c < count; ++c) {
            // 7200 twips at 1440 to the inch. Two such columns need 10 inches, more than the 8.27
            // of an A4 page, so the next column starts a new page.
            wks2::wksSetColumnWidth(w, c, 7200);
            wks2::wksSetCell(w, 0, c, shr::GString(QString("cell%1").arg(c + 1).toStdU16String()));
        }
    }
    PrintJob Job(const char* name)
    {
        PrintJob job;
        PageSetup setup;
        wlInitPageSetup(setup);
        PrintJobFromPageSetup(setup, job);
        wlFreePageSetupHandles(setup);
        // The job gets a bare pointer; the fixture keeps ownership, so a job must not outlive its
        // test.
        job.printer = printer.get();
        job.flags |= PJ_TO_FILE;
        job.outputFile = shr::GString((wks_test::Folder().path() + "/" + name).toStdU16String());
        job.documentName = u"Sheet.csv";
        path = QString::fromStdU16String(job.outputFile.str());
        return job;
    }
    int PageCount()
    {
        QProcess p;
        p.start("pdfinfo", {path});
        p.waitForFinished();
        for (const QString& line : QString(p.readAllStandardOutput()).split('\n'))
            if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
        return -1;
    }
    QStringList Pages()
    {
        QProcess p;
        p.start("pdftotext", {"-layout", path, "-"});
        p.waitForFinished();
        QStringList pages = QString(p.readAllStandardOutput()).split('\f');
        // Each page ends in a form feed, so "a\fb\f" splits into three pieces and the empty third
        // is no page.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    // The "Page n of m" of each page.
    std::vector<std::string> Footers()
    {
        std::vector<std::string> out;
        for (const QString& page : Pages()) {
            const int at = page.indexOf("Page ");
            out.push_back(at < 0 ? std::string() : page.mid(at, page.indexOf('\n', at) - at).trimmed().toStdString());
        }
        return out;
    }
    HWKS w = nullptr;
    std::unique_ptr<QPrinter> printer;
    QString path;
};

TEST_F(Printing, HeaderCodesAndPageRanges)
{
    Columns(5);
    PrintJob job = Job("five.pdf");
    // The unknown <Z> stays as text, and the two <&> skip the middle section, which puts "right"
    // in the third.
    job.header = u"Head <p> <Z> <f><&><&>right";
    ASSERT_TRUE(wlPrintJob(w, nullptr, job)) << Errors().Last();
    EXPECT_EQ(PageCount(), 5);
    const QStringList pages = Pages();
    ASSERT_EQ(pages.size(), 5);
    EXPECT_TRUE(pages[0].contains("Head 1 <Z> Sheet.csv")) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains("right"));
    EXPECT_TRUE(pages[2].contains("cell3"));
    EXPECT_EQ(Footers(), (std::vector<std::string>{"Page 1 of 5", "Page 2 of 5", "Page 3 of 5", "Page 4 of 5", "Page 5 of 5"}));
    // pages 2 to 3 only, numbered of 5
    PrintJob range = Job("range.pdf");
    // Both ends count from zero and are included: 1 to 2 prints the second and third page.
    range.firstPage = 1;
    range.lastPage = 2;
    ASSERT_TRUE(wlPrintJob(w, nullptr, range));
    EXPECT_EQ(PageCount(), 2);
    EXPECT_EQ(Footers(), (std::vector<std::string>{"Page 2 of 5", "Page 3 of 5"}));
    EXPECT_TRUE(Pages()[0].contains("cell2"));
}

TEST_F(Printing, CopiesCollatedAndNot)
{
    Columns(2);
    PrintJob job = Job("copies.pdf");
    job.copies = 2;
    ASSERT_TRUE(wlPrintJob(w, nullptr, job));
    // Copies do not change the total: it stays "of 2", and PJ_COLLATE changes only the order.
    EXPECT_EQ(Footers(), (std::vector<std::string>{"Page 1 of 2", "Page 1 of 2", "Page 2 of 2", "Page 2 of 2"}));
    PrintJob collated = Job("collated.pdf");
    collated.copies = 2;
    collated.flags |= PJ_COLLATE;
    ASSERT_TRUE(wlPrintJob(w, nullptr, collated));
    EXPECT_EQ(Footers(), (std::vector<std::string>{"Page 1 of 2", "Page 2 of 2", "Page 1 of 2", "Page 2 of 2"}));
}

TEST_F(Printing, FitToOnePageScalesDownToTenPercentAtMost)
{
    Columns(4);
    PrintJob job = Job("fit.pdf");
    job.flags |= PJ_FIT;
    ASSERT_TRUE(wlPrintJob(w, nullptr, job));
    EXPECT_EQ(PageCount(), 1);
    EXPECT_NEAR(job.scale, 25, 3);
    EXPECT_TRUE(Errors().reports.empty());
    Columns(20);
    PrintJob wide = Job("wide.pdf");
    wide.flags |= PJ_FIT;
    ASSERT_TRUE(wlPrintJob(w, nullptr, wide));
    // Twenty columns are 100 inches wide, still 10 inches at 10 percent. The job reports this, yet
    // prints on several pages.
    EXPECT_EQ(wide.scale, 10);
    EXPECT_EQ(Errors().Last(), "Cannot reduce image to less than 10 percent of full size");
    EXPECT_GT(PageCount(), 1);
}

TEST_F(Printing, RefusesASecondPrintAndMarginsWithoutRoom)
{
    Columns(3);
    PrintJob job = Job("first.pdf");
    // Starts as true, so the check for false also proves that the timer fired while the first job
    // was running.
    bool second = true;
    QTimer::singleShot(0, [&] {
        PrintJob other = Job("second.pdf");
        second = wlPrintJob(w, nullptr, other);
    });
    ASSERT_TRUE(wlPrintJob(w, nullptr, job));
    EXPECT_FALSE(second);
    EXPECT_EQ(Errors().Last(), "Cannot print.  Current print job is not finished.");
    // stored margins out of range fall back; margins that leave no room are refused
    PageSetup setup;
    wlInitPageSetup(setup);
    setup.leftMargin = -5;
    setup.scale = 100000;
    PrintJob sane;
    PrintJobFromPageSetup(setup, sane);
    EXPECT_EQ(sane.leftMargin, 254);
    EXPECT_EQ(sane.scale, 100);
    wlFreePageSetupHandles(setup);
    PrintJob none = Job("none.pdf");
    none.leftMargin = 1100;
    none.rightMargin = 1100;
    EXPECT_FALSE(wlPrintJob(w, nullptr, none));
    EXPECT_EQ(Errors().Last(), "The margins leave no room to print on the page.");
}

TEST(PrintHeader, SectionsAndCodes)
{
    // Three sections are the limit: the third <&> stays in the text, as does the unknown <x>.
    const auto s = HeaderSections(u"<T><&><d><&>Page <P> of <C><&>more <x>", u"doc", 1, 4, u"1/2/03", u"10:00");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].ToUtf8(), "10:00");
    EXPECT_EQ(s[1].ToUtf8(), "1/2/03");
    EXPECT_EQ(s[2].ToUtf8(), "Page 1 of 4<&>more <x>");
    // The section before the first <&> is empty but still counts, so the name is at index 1.
    EXPECT_EQ(HeaderSections(u"<&><F>", u"doc", 1, 1, u"", u"")[1].ToUtf8(), "doc");
    EXPECT_EQ(HeaderSections(u"<", u"", 1, 1, u"", u"")[0].ToUtf8(), "<");
}

}  // namespace
