// The main dialog: its form and the state it keeps between runs, the area
// fields and the bounds they send, the scale text and the default scale,
// and the choice of a layer and OK against the loopback map server.
#include "CollapsibleGroupBox.h"
#include "CorlaDlg.h"
#include "CorlaTestSupport.h"
#include "LoopbackWms.h"
#include "PageResources.h"
#include "PositionLibBridge.h"
#include "Settings.h"
#include "Startup.h"

#include <commonlib/Exception.h>
#include <crskernel/KnownSystems.h>
#include <vtexchange/BitmapFile.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <QValidator>
#include <QWebFrame>
#include <QWebView>

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>

namespace {

using corla::CorlaDlg;
using corla_test::WaitFor;

using corla_test::RecordingHelp;

class CorlaDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        corla_test::EnsureGui();
        corla::InitPageResources();
        if (!gcs::GCSIsInitialized()) gcs::GCSInitialize(nullptr, true);
    }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            saved.emplace_back(name, qgetenv(name));
            qputenv(name, (home.path() + "/" + name).toUtf8());
        }
        shipped = home.path() + "/corla.ini";
    }

    void TearDown() override
    {
        dialog.reset();
        for (const auto& [name, value] : saved) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }

    // The shipped catalogue: one category of sources on the loopback server.
    void WriteCatalogue(const QString& sources)
    {
        QFile file(shipped);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Corla]\nSourceTreeVersion=1.1\n\n[Categories]\ncat1=Loopback\n\n" + sources).toUtf8());
    }

    // A dialog as the start-up makes it, once its page is ready; `early`
    // runs before the page is.
    void Open(const shr::Box2d* extents = nullptr, const std::function<void()>& early = {})
    {
        if (!QFileInfo::exists(shipped)) WriteCatalogue("[Loopback]\n");
        dialog = std::make_unique<CorlaDlg>(extents, help, &holder,
                                            corla::CatalogueFiles{shipped, corla::GetUserSettingsFile()});
        if (early) early();
        corla::ConnectCoordinateBridge(&bridge, dialog->GetPreviewPage());
        ASSERT_TRUE(WaitFor([this] {
            return dialog->GetPreviewFrame()->evaluateJavaScript("typeof map !== 'undefined' && !!map").toBool();
        }));
    }
    void Reopen(const shr::Box2d* extents = nullptr)
    {
        dialog.reset();
        Open(extents);
    }

    const corla::CorlaDlgForm& Ui() const { return dialog->Form(); }
    bool OkEnabled() const { return Ui().okCancelBox->button(QDialogButtonBox::Ok)->isEnabled(); }

    QTemporaryDir home;
    QString shipped;
    std::vector<std::pair<const char*, QByteArray>> saved;
    std::shared_ptr<RecordingHelp> help = std::make_shared<RecordingHelp>();
    std::unique_ptr<vtio::BitmapFileWriter> holder;
    corla::QtPositionLib bridge;
    std::unique_ptr<CorlaDlg> dialog;
};

// ---------------------------------------------------------------- the window

TEST_F(CorlaDlgTest, TheFormStartsWithItsNamesTextsAndFirstRunSections)
{
    Open();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("CorlaDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Download Online Maps"));
    EXPECT_EQ(dialog->minimumSize(), QSize(572, 600));
    const char* names[] = {"splitter", "dataSourceGroupEmpty", "dataSourceGroup", "sourceTree", "notOurServersText",
                           "arealGroupEmpty", "arealGroup", "arealExtDataSrc", "arealExtCenter", "arealExtCenterRadius",
                           "arealExtCenterRadiusUnits", "label_3", "arealExtCenterLong", "label_2", "arealExtCenterLat",
                           "arealExtBound", "label_4", "arealExtBoundWest", "label_5", "arealExtBoundNorth", "label_6",
                           "arealExtBoundSouth", "label_7", "arealExtBoundEast", "scaleGroupEmpty", "scaleGroup",
                           "scaleSlider", "scaleText", "previewGroup", "previewBrowser", "infoGroupEmpty", "infoGroup",
                           "infoLog", "layoutWidget", "progressBar", "okCancelBox"};
    for (const char* name : names) EXPECT_NE(dialog->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_NE(dialog->findChild<QButtonGroup*>("buttonGroup"), nullptr);

    EXPECT_FALSE(OkEnabled());
    EXPECT_TRUE(Ui().progressBar->isHidden());
    EXPECT_EQ(Ui().sourceTree->toolTip(), QStringLiteral("Right click for options."));
    // The catalogue's actions sit on the tree, shown by a right click.
    EXPECT_EQ(Ui().sourceTree->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(Ui().sourceTree->actions().size(), 10);
    EXPECT_EQ(Ui().arealExtCenterRadiusUnits->count(), 2);
    EXPECT_EQ(Ui().arealExtCenterRadiusUnits->itemText(1), QStringLiteral("Miles"));
    EXPECT_EQ(Ui().scaleSlider->maximum(), 15);
    // Without extents: the layer's whole extent, centre and box fields off.
    EXPECT_TRUE(Ui().arealExtDataSrc->isChecked());
    EXPECT_FALSE(Ui().arealExtBoundWest->isEnabled());
    EXPECT_FALSE(Ui().arealExtCenterRadius->isEnabled());
    // First run: every section open but the log.
    EXPECT_FALSE(Ui().dataSourceGroup->isHidden());
    EXPECT_TRUE(Ui().dataSourceGroupEmpty->isHidden());
    EXPECT_FALSE(Ui().arealGroup->isHidden());
    EXPECT_FALSE(Ui().scaleGroup->isHidden());
    EXPECT_TRUE(Ui().infoGroup->isHidden());
    EXPECT_FALSE(Ui().infoGroupEmpty->isHidden());

    Ui().okCancelBox->button(QDialogButtonBox::Help)->click();
    const std::vector<std::pair<QString, QString>> asked = {{"Corla-DownloadOnlineMaps.htm", ""}};
    EXPECT_EQ(help->shown, asked);
}

TEST_F(CorlaDlgTest, SectionsAndSplitterComeBackAfterARestart)
{
    Open();
    dialog->show();
    // The empty part of the header line does nothing; a click on the title swaps the pair.
    QTest::mouseClick(Ui().arealGroup, Qt::LeftButton, {}, QPoint(Ui().arealGroup->width() - 3, 4));
    EXPECT_TRUE(Ui().arealGroup->isVisible());
    emit Ui().arealGroup->clicked(false);
    EXPECT_TRUE(Ui().arealGroup->isHidden());
    EXPECT_FALSE(Ui().arealGroupEmpty->isHidden());
    emit Ui().infoGroupEmpty->clicked(false);
    EXPECT_FALSE(Ui().infoGroup->isHidden());
    QList<int> sizes = Ui().splitter->sizes();
    sizes[8] += 40;
    Ui().splitter->setSizes(sizes);
    const QByteArray splitter = Ui().splitter->saveState();
    dialog->resize(640, 700);

    Reopen();
    EXPECT_EQ(dialog->size(), QSize(640, 700));
    EXPECT_TRUE(Ui().arealGroup->isHidden());
    EXPECT_FALSE(Ui().arealGroupEmpty->isHidden());
    EXPECT_FALSE(Ui().infoGroup->isHidden());
    EXPECT_FALSE(Ui().dataSourceGroup->isHidden());
    EXPECT_EQ(Ui().splitter->saveState(), splitter);
}

TEST_F(CorlaDlgTest, ExtentsMustLieInsideTheWorldAndSelectTheBoxMode)
{
    const shr::Box2d world(-360, -90, 360, 90);
    Open(&world);
    EXPECT_TRUE(Ui().arealExtBound->isChecked());
    EXPECT_TRUE(Ui().arealExtBoundWest->isEnabled());
    EXPECT_EQ(Ui().arealExtBoundWest->text(), QStringLiteral("-360"));
    EXPECT_EQ(Ui().arealExtBoundEast->text(), QStringLiteral("360"));
    EXPECT_EQ(Ui().arealExtBoundNorth->text(), QStringLiteral("90"));
    EXPECT_EQ(Ui().arealExtBoundSouth->text(), QStringLiteral("-90"));
    dialog.reset();

    const shr::Box2d outside(-360.5, 0, 10, 10);
    EXPECT_THROW(CorlaDlg(&outside, help, &holder, corla::CatalogueFiles{shipped, corla::GetUserSettingsFile()}),
                 shr::InternalErrorException);
}

// ---------------------------------------------------------------- the area

TEST_F(CorlaDlgTest, AreaFieldsAreCheckedAgainstTheirRangesAndTheirOpposites)
{
    Open();
    const corla::CorlaDlgForm& ui = Ui();
    struct Case {
        QLineEdit* field;
        QString text;
        QLineEdit* other;
        QString otherText;
        QValidator::State state;
    };
    const Case cases[] = {
        {ui.arealExtBoundNorth, "-", ui.arealExtBoundSouth, "", QValidator::Intermediate},
        {ui.arealExtCenterRadius, "-", nullptr, "", QValidator::Invalid},
        {ui.arealExtCenterRadius, ".", nullptr, "", QValidator::Intermediate},
        {ui.arealExtCenterRadius, "0.0005", nullptr, "", QValidator::Intermediate},
        {ui.arealExtCenterRadius, "20000", nullptr, "", QValidator::Acceptable},
        {ui.arealExtBoundWest, "10", ui.arealExtBoundEast, "10", QValidator::Invalid},
        {ui.arealExtBoundEast, "10", ui.arealExtBoundWest, "10", QValidator::Invalid},
        {ui.arealExtBoundWest, "0", ui.arealExtBoundEast, "", QValidator::Invalid},
        {ui.arealExtBoundWest, "-360", ui.arealExtBoundEast, "360", QValidator::Acceptable},
        {ui.arealExtBoundNorth, "90", ui.arealExtBoundSouth, "-90", QValidator::Acceptable},
        {ui.arealExtBoundSouth, "-90", ui.arealExtBoundNorth, "90", QValidator::Acceptable},
        {ui.arealExtCenterLat, "abc", nullptr, "", QValidator::Invalid},
        {ui.arealExtCenterLong, "-359.5", nullptr, "", QValidator::Acceptable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.field->objectName() + " '" + c.text + "'").toStdString());
        c.field->setText(c.text);
        if (c.other) c.other->setText(c.otherText);
        EXPECT_EQ(dialog->CheckField(c.field), c.state);
    }
    // North 95 is never acceptable; OK shows the latitude error on it.
    ui.arealExtBound->click();
    ui.arealExtBoundWest->setText("1");
    ui.arealExtBoundEast->setText("2");
    ui.arealExtBoundNorth->setText("95");
    ui.arealExtBoundSouth->setText("3");
    EXPECT_NE(dialog->CheckField(ui.arealExtBoundNorth), QValidator::Acceptable);
    EXPECT_FALSE(dialog->ValidateBoxFields());
    EXPECT_EQ(QToolTip::text(),
              QStringLiteral("This field is required, please enter a valid Latitude from -90 to 90.\nNorth cannot equal South."));
    EXPECT_THROW(dialog->CheckField(nullptr), shr::InternalErrorException);

    // Typing: "-" into the radius shows its error at once.
    ui.arealExtCenter->click();
    ui.arealExtCenterRadius->clear();
    QTest::keyClicks(ui.arealExtCenterRadius, "-");
    EXPECT_EQ(QToolTip::text(), QStringLiteral("This field is required, please enter a valid decimal number from 0.001 to 20000"));
}

TEST_F(CorlaDlgTest, TheCentreGoesInKilometresAndTheFieldsComeBackAfterARestart)
{
    Open();
    const corla::CorlaDlgForm& ui = Ui();
    QSignalSpy centres(dialog.get(), &CorlaDlg::SetBoundsCenter);
    ui.arealExtCenter->click();
    EXPECT_TRUE(ui.arealExtCenterRadius->isEnabled());
    EXPECT_FALSE(ui.arealExtBoundWest->isEnabled());
    ui.arealExtCenterRadius->setText("10");
    ui.arealExtCenterLat->setText("45");
    ui.arealExtCenterLong->setText("7.5");
    ui.arealExtCenterRadiusUnits->setCurrentIndex(1);
    ASSERT_FALSE(centres.isEmpty());
    const QVariantMap center = centres.last().at(0).toMap();
    EXPECT_DOUBLE_EQ(center.value("radiusKm").toDouble(), 16.093635698609998);
    EXPECT_DOUBLE_EQ(center.value("lat").toDouble(), 45);
    EXPECT_DOUBLE_EQ(center.value("lon").toDouble(), 7.5);
    EXPECT_FALSE(OkEnabled());  // no layer yet
    ui.arealExtBoundWest->setText("-10.25");
    ui.arealExtBoundEast->setText("20");
    ui.arealExtBoundNorth->setText("50");
    ui.arealExtBoundSouth->setText("40");

    Reopen();
    // The mode comes from the extents, not from the last run.
    EXPECT_TRUE(Ui().arealExtDataSrc->isChecked());
    EXPECT_EQ(Ui().arealExtCenterRadius->text(), QStringLiteral("10"));
    EXPECT_EQ(Ui().arealExtCenterRadiusUnits->currentIndex(), 1);
    EXPECT_EQ(Ui().arealExtCenterLat->text(), QStringLiteral("45"));
    EXPECT_EQ(Ui().arealExtCenterLong->text(), QStringLiteral("7.5"));
    EXPECT_EQ(Ui().arealExtBoundWest->text(), QStringLiteral("-10.25"));
    EXPECT_EQ(Ui().arealExtBoundSouth->text(), QStringLiteral("40"));

    // A field that is not acceptable stores its map as nothing: 0 next time.
    Ui().arealExtBoundNorth->setText("95");
    Reopen();
    EXPECT_EQ(Ui().arealExtBoundWest->text(), QStringLiteral("0"));
    EXPECT_EQ(Ui().arealExtCenterRadius->text(), QStringLiteral("10"));
}

TEST_F(CorlaDlgTest, ABoxDrawnOnTheMapSwitchesToTheBoxMode)
{
    Open();
    const corla::CorlaDlgForm& ui = Ui();
    ui.arealExtCenter->click();
    QSignalSpy boxes(dialog.get(), &CorlaDlg::SetBounds);
    dialog->OnBoundsChangeFromJS({{"west", 1.5}, {"east", 2.25}, {"north", 45.123456789012345}, {"south", 44}});
    EXPECT_TRUE(ui.arealExtBound->isChecked());
    EXPECT_TRUE(ui.arealExtBoundWest->isEnabled());
    EXPECT_FALSE(ui.arealExtCenterRadius->isEnabled());
    EXPECT_FALSE(ui.arealExtCenterLat->isEnabled());
    EXPECT_EQ(ui.arealExtBoundNorth->text(), QStringLiteral("45.123456789012"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0][0].toMap(),
              (QVariantMap{{"west", 1.5}, {"east", 2.25}, {"north", 45.123456789012}, {"south", 44.0}}));
    EXPECT_TRUE(boxes[0][1].toBool());
    // Without a layer the page has no scales.
    EXPECT_EQ(ui.scaleText->text(), QStringLiteral("N/A"));
    EXPECT_FALSE(OkEnabled());
    EXPECT_FALSE(dialog->GetStoredException());
}

// Every extent box shows the longest number it is given whole once the
// row has the room (unscrolled, the position under its right edge is past
// the last character); at the dialog's narrowest every field of the area
// is still inside the dialog.
TEST_F(CorlaDlgTest, ExtentBoxesShowTheirLongestNumbersWhole)
{
    Open();
    const corla::CorlaDlgForm& ui = Ui();
    const QString widest = QStringLiteral("-179.99999999999");
    dialog->show();
    dialog->resize(800, dialog->height());
    QApplication::processEvents();
    for (QLineEdit* edit : {ui.arealExtBoundWest, ui.arealExtBoundNorth, ui.arealExtBoundSouth, ui.arealExtBoundEast}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->setText(widest);
        edit->setCursorPosition(0);
        edit->grab();  // lays the text out
        const QRect inside = edit->contentsRect();
        EXPECT_EQ(edit->cursorPositionAt(QPoint(inside.right() - 2, inside.center().y())), widest.size())
            << edit->width() << " px";
        EXPECT_GE(edit->minimumWidth(), std::min(100, edit->maximumWidth()));
    }

    dialog->resize(dialog->minimumWidth(), dialog->height());
    QApplication::processEvents();
    for (QWidget* field : std::initializer_list<QWidget*>{ui.arealExtCenterRadius, ui.arealExtCenterLong,
                                                          ui.arealExtCenterLat, ui.arealExtBoundWest,
                                                          ui.arealExtBoundNorth, ui.arealExtBoundSouth,
                                                          ui.arealExtBoundEast}) {
        const QRect inDialog(field->mapTo(dialog.get(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(dialog->rect().contains(inDialog))
            << field->objectName().toStdString() << ": the dialog is " << dialog->width() << " px wide, the field ends at "
            << inDialog.right();
    }
}

// ---------------------------------------------------------------- page callbacks

TEST_F(CorlaDlgTest, ProgressMessagesDriveTheBarAndAnUnknownOneClosesTheDialog)
{
    Open();
    QProgressBar* bar = Ui().progressBar;
    dialog->OnProgress({{"start", QVariantMap{{"determinate", false}, {"text", "x"}}}});
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 0);
    dialog->OnProgress({{"start", QVariantMap{{"determinate", true}}}});
    EXPECT_EQ(bar->maximum(), 100);
    dialog->OnProgress({{"proportion", 0.5}});
    dialog->OnProgress({{"proportion", 0.3}});
    EXPECT_EQ(bar->value(), 50);
    dialog->OnProgress({{"proportion", 0.999}});
    EXPECT_EQ(bar->value(), 99);
    dialog->OnProgress({{"message", "m"}});
    dialog->OnProgress({{"stop", true}});
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(dialog->GetStoredException());

    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    corla_test::LogCapture log;
    dialog->OnProgress({});
    EXPECT_EQ(rejected.size(), 1);
    EXPECT_THROW(std::rethrow_exception(dialog->GetStoredException()), shr::InternalErrorException);
    EXPECT_TRUE(log.Has("Caught a C++ exception inside a JS called callback."));
}

TEST_F(CorlaDlgTest, PageErrorsAreShownKeptAndPassedToTheCatalogue)
{
    corla_test::BoxAnswerer boxes;
    Open();
    QSignalSpy httpErrors(dialog.get(), &CorlaDlg::OnHttpError);
    dialog->OnError({{"name", "X"}, {"message", "No address"}});
    EXPECT_GE(boxes.seen.shown, 1);
    EXPECT_EQ(boxes.seen.title, "Download Online Maps Error (JS)");
    EXPECT_TRUE(httpErrors.isEmpty());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")
                    .match(dialog->LastPageError().value("recvd").toString())
                    .hasMatch());

    dialog->OnError({{"name", "XMLRequestFailure"}, {"message", "m"}, {"URL", "http://127.0.0.1:9/wms"}, {"Status", 404}});
    ASSERT_EQ(httpErrors.size(), 1);
    EXPECT_EQ(httpErrors[0][0].toString(), QStringLiteral("http://127.0.0.1:9/wms"));
    EXPECT_EQ(httpErrors[0][1].toInt(), 404);
    EXPECT_EQ(dialog->LastPageError().value("Status").toInt(), 404);
    EXPECT_FALSE(dialog->GetStoredException());
}

// ---------------------------------------------------------------- the run's two ends

// (A callback's failure also quits the application's loop, which this test
// program must keep: StartupTests runs those paths in corlau's own process.)
TEST_F(CorlaDlgTest, TheDialogsEndsReachTheirCallbacks)
{
    Open();
    int accepted = 0, rejected = 0;
    corla::QtDialogEnd end(dialog.get(), [&] { ++accepted; }, [&] { ++rejected; });
    emit dialog->StartDownload();
    dialog->reject();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(rejected, 1);
    EXPECT_NO_THROW(end.RethrowFailure());

    // A page failure that the dialog stored comes back on reject.
    dialog->OnProgress({});
    EXPECT_THROW(corla::EndRejected(*dialog), shr::InternalErrorException);
}

TEST_F(CorlaDlgTest, ADownloadWithoutALayerOnThePageEndsAsACancel)
{
    Open();
    EXPECT_TRUE(dialog->GetCurrentLayer().isEmpty());
    EXPECT_THROW(corla::DownloadAndHandOver(*dialog, holder, 0), shr::AbortException);
}

// ---------------------------------------------------------------- scales

TEST(CorlaDlgScales, MagnitudeTextsRoundToTheirUnit)
{
    struct Case {
        double value, base;
        const char* text;
    };
    const Case cases[] = {{25000, 1000, "25 K"}, {1500, 1000, "2 K"},     {999.6, 1000, "1000"},
                          {12582912, 1024, "12 M"}, {2048, 1000, "2 K"}, {1024, 1000, "1 K"},
                          {0.5, 1000, "0.50"},    {0, 1000, "0.01"},    {1e27, 1000, ""},
                          {4194304, 1024, "4 M"}};
    for (const Case& c : cases) EXPECT_EQ(corla::MagnitudeText(c.value, c.base), QString::fromLatin1(c.text)) << c.value;
}

TEST(CorlaDlgScales, ImagesBeyondTheSideBoundOrTheFreeDiskAreRefused)
{
    const QString tooBig = "Image dimensions exceeded bounds (32768 on a side).";
    const struct {
        int width, height;
        double freeBytes;
        QString problem;
    } cases[] = {
        {32768, 32768, 1e15, ""},
        {32769, 1, 1e15, tooBig},
        {1, 32769, 1e15, tooBig},
        // The top scale step of a country.
        {66000, 66000, 1e15, tooBig},
        {1000, 1000, 1e6, "The image needs 4 MB on disk, and the cache folder's disk has 977 KB free."},
        {1000, 1000, 4105536, ""},
        {1000, 1000, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " with " << c.freeBytes);
        EXPECT_EQ(corla::ImageSizeProblem(c.width, c.height, c.freeBytes), c.problem);
    }
}

TEST(CorlaDlgScales, TheDefaultScaleIsTheFirstBigEnoughInTheFirstHalf)
{
    int asked = 0;
    auto onlySix = [&](int i) {
        ++asked;
        return i == 6 ? std::pair{1000, 1000} : std::pair{10, 10};
    };
    EXPECT_EQ(corla::ReasonableScaleIndex(10, onlySix), 5);
    EXPECT_EQ(asked, 5);
    asked = 0;
    EXPECT_EQ(corla::ReasonableScaleIndex(1, onlySix), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(corla::ReasonableScaleIndex(8, [](int i) { return std::pair{i * 100, 300}; }), 3);
    // Both sides must exceed 256.
    EXPECT_EQ(corla::ReasonableScaleIndex(8, [](int i) { return std::pair{1000, i == 2 ? 257 : 256}; }), 2);
}

TEST_F(CorlaDlgTest, PageSizesRoundToTheNearestPixelAndBadOnesGiveNoImage)
{
    Open();
    struct Case {
        const char* answer;  // what the page's size function answers
        std::pair<int, int> size;
    };
    const Case cases[] = {
        {"{width: 1000.6, height: 1000.4}", {1001, 1000}},
        {"{width: 512.5, height: 0.4}", {513, 0}},
        {"{height: 10}", {0, 10}},
        {"{width: 'abc', height: -5}", {0, 0}},
        {"{width: NaN, height: Infinity}", {0, 2147483647}},
        {"{width: 1e12, height: 3e9}", {2147483647, 2147483647}},
        {"undefined", {0, 0}},
        {"[1, 2]", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        dialog->RunScript(QStringLiteral("getUserBoundsSizePixels = function () { return %1; };").arg(c.answer));
        EXPECT_EQ(dialog->GetPixelSize(25000), c.size);
    }
}

// ---------------------------------------------------------------- layers and OK

class CorlaDlgLayerTest : public CorlaDlgTest {
protected:
    void SetUp() override
    {
        CorlaDlgTest::SetUp();
        const corla_test::LoopbackWms& wms = corla_test::LoopbackWms::Shared();
        ASSERT_TRUE(wms.Error().isEmpty()) << wms.Error().toStdString();
        const QString url = wms.MapServerUrl("merc");
        WriteCatalogue("[Loopback]\nds1=a\nds2=b\nds3=c\nds4=d\nds5=e\nds6=f\n\n"
                       "[a]\ntype=WMS\ntitle=A server\nurl=" + url + "\n\n"
                       "[b]\ntype=WMS\ntitle=B lone layer\nurl=" + url + "\nisLayer=true\nlayerName=nosuch\n\n"
                       "[c]\ntype=WMS\ntitle=C not a layer\nurl=" + url + "\nisLayer=True\nlayerName=grey\n\n"
                       "[d]\ntype=WMS\ntitle=D server\nurl=" + wms.StaticUrl("special.xml") + "\n\n"
                       "[e]\ntype=WMS\ntitle=E failing server\nurl=" + wms.StatusUrl(500) + "\n\n"
                       "[f]\ntype=WMS\ntitle=F refusing server\nurl=" + wms.MapServerUrl() + "\n");
    }

    QModelIndex Row(const QString& title, const QModelIndex& parent) const
    {
        const QAbstractItemModel* model = Ui().sourceTree->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data(Qt::DisplayRole).toString() == title) return index;
        }
        return {};
    }
    // Opens the dialog on the server's grey layer with the box mode and
    // the box's sides west, east, north and south.
    void OpenGreyLayerWithBox(const char* west, const char* east, const char* north, const char* south)
    {
        Open();
        const QModelIndex server = Row("A server", Row("Loopback", QModelIndex()));
        Ui().sourceTree->expand(server.parent());
        Ui().sourceTree->expand(server);
        ASSERT_TRUE(WaitFor([&] { return Row("Grey ramp", server).isValid(); })) << PageLog();
        Ui().sourceTree->setCurrentIndex(Row("Grey ramp", server));
        ASSERT_TRUE(WaitFor([&] { return dialog->CurrentLayer().name == "grey"; })) << PageLog();
        Ui().arealExtBound->click();
        Ui().arealExtBoundWest->setText(west);
        Ui().arealExtBoundEast->setText(east);
        Ui().arealExtBoundNorth->setText(north);
        Ui().arealExtBoundSouth->setText(south);
        dialog->OnBoundsChange();
    }
    std::string PageLog() const { return Ui().infoLog->toPlainText().right(4000).toStdString(); }

    // The dialog shown as the start-up shows it (not modal: the boxes
    // answered are the dialog's own), with the catalogue's category open.
    void OpenShown()
    {
        Open();
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        ASSERT_TRUE(Ui().okCancelBox->button(QDialogButtonBox::Ok)->isVisible());
        Ui().sourceTree->expand(Category());
    }
    QModelIndex Category() const { return Row("Loopback", QModelIndex()); }

    // A click on the row in the shown tree, as the user makes it.
    void ClickRow(const QModelIndex& index)
    {
        ASSERT_TRUE(index.isValid());
        QTreeView* tree = Ui().sourceTree;
        tree->scrollTo(index);
        const QRect rect = tree->visualRect(index);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(tree->currentIndex(), index);
        // The dialog takes the new row from the event loop.
        QTest::qWait(20);
    }
    void ClickOk() { QTest::mouseClick(Ui().okCancelBox->button(QDialogButtonBox::Ok), Qt::LeftButton); }
    // The name of the layer that the preview draws; empty when it draws none.
    QString PreviewLayer() const
    {
        return dialog->GetPreviewFrame()
            ->evaluateJavaScript("map && map.baseLayer && map.baseLayer.corlaParams ? map.baseLayer.corlaParams.LAYERS : ''")
            .toString();
    }
};

// In the shown window: a layer that the page refuses (one of another
// server, in no system the preview knows) leaves no layer current, OK
// disabled and the preview empty; a click on OK then downloads nothing.
// Choosing the layer before again loads it again.
TEST_F(CorlaDlgLayerTest, ALayerBecomesCurrentOnceAndARefusedOneLeavesOkDisabled)
{
    // Every box here tells of a refused layer: OK is off while it is up.
    bool okUnderABox = false;
    corla_test::BoxAnswerer boxes([&](QDialog* box) {
        okUnderABox = okUnderABox || OkEnabled();
        box->reject();
    });
    OpenShown();
    if (HasFatalFailure()) return;
    const QModelIndex category = Category();
    const QModelIndex server = Row("A server", category);
    const QModelIndex other = Row("D server", category);
    ASSERT_TRUE(server.isValid() && other.isValid());
    Ui().sourceTree->expand(server);
    Ui().sourceTree->expand(other);
    ASSERT_TRUE(WaitFor([&] { return Row("Grey ramp", server).isValid(); })) << PageLog();
    ASSERT_TRUE(WaitFor([&] { return Row("Lower-case codes only", other).isValid(); })) << PageLog();

    QSignalSpy requests(dialog.get(), &CorlaDlg::RequestLayerMap);
    QSignalSpy started(dialog.get(), &CorlaDlg::StartDownload);
    Ui().sourceTree->setCurrentIndex(Row("Grey ramp", server));
    ASSERT_TRUE(WaitFor([&] { return dialog->CurrentLayer().name == "grey"; })) << PageLog();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(dialog->CurrentDataSource().title, QStringLiteral("A server"));
    EXPECT_EQ(dialog->GetCurrentLayer().value("svc").toMap().value("name").toString(), QStringLiteral("grey"));
    ASSERT_FALSE(dialog->GetFixedScales().isEmpty());
    EXPECT_TRUE(OkEnabled());
    EXPECT_TRUE(Ui().scaleText->text().startsWith("1 : ")) << Ui().scaleText->text().toStdString();

    // Another cell of the layer's row: the same layer, no reload.
    ClickRow(Row("Grey ramp", server).siblingAtColumn(2));
    QTest::qWait(100);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(OkEnabled());
    // A source that is no layer ("True"): no request, an empty preview and
    // OK off; the layer chosen again loads again, and OK is back.
    ClickRow(Row("C not a layer", category));
    EXPECT_EQ(requests.size(), 1);
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(PreviewLayer(), QString());
    EXPECT_EQ(Ui().scaleText->text(), QStringLiteral("N/A"));
    ClickRow(Row("Grey ramp", server));
    ASSERT_TRUE(WaitFor([&] { return dialog->CurrentLayer().name == "grey"; })) << PageLog();
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(PreviewLayer(), QStringLiteral("grey"));
    EXPECT_TRUE(OkEnabled());

    // Refused: the page's error in its box, no current layer, OK disabled
    // and nothing of the grey layer left on the preview.
    ClickRow(Row("Lower-case codes only", other));
    ASSERT_TRUE(WaitFor([&] { return requests.size() == 3; }));
    EXPECT_EQ(dialog->LastPageError().value("name").toString(), QStringLiteral("UnknownCrs"));
    EXPECT_GE(boxes.seen.shown, 1);
    EXPECT_TRUE(dialog->CurrentLayer().name.isEmpty());
    EXPECT_TRUE(dialog->CurrentDataSource().url.isEmpty());
    EXPECT_TRUE(dialog->GetCurrentLayer().isEmpty());
    EXPECT_EQ(PreviewLayer(), QString());
    EXPECT_TRUE(dialog->GetFixedScales().isEmpty());
    EXPECT_FALSE(OkEnabled());
    QTest::mouseClick(Ui().okCancelBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(holder);
    // Neither a bounds change nor another mode brings OK back.
    Ui().arealExtDataSrc->click();
    dialog->OnBoundsChangeByLayer();
    EXPECT_FALSE(OkEnabled());

    // The layer before, chosen again, loads again and OK comes back.
    Ui().sourceTree->setCurrentIndex(Row("Grey ramp", server));
    ASSERT_TRUE(WaitFor([&] { return requests.size() == 4; }));
    EXPECT_EQ(dialog->CurrentLayer().name, QStringLiteral("grey"));
    EXPECT_TRUE(OkEnabled());

    // A lone layer the server does not have fails the same way, and
    // choosing it again tries again.
    Ui().sourceTree->setCurrentIndex(Row("B lone layer", category));
    ASSERT_TRUE(WaitFor([&] { return requests.size() == 5; }));
    EXPECT_TRUE(dialog->CurrentLayer().name.isEmpty());
    EXPECT_FALSE(OkEnabled());
    Ui().sourceTree->setCurrentIndex(server);
    Ui().sourceTree->setCurrentIndex(Row("B lone layer", category));
    ASSERT_TRUE(WaitFor([&] { return requests.size() == 6; }));
    EXPECT_FALSE(OkEnabled());
    EXPECT_FALSE(okUnderABox);
    EXPECT_FALSE(dialog->GetStoredException());
    EXPECT_TRUE(dialog->isVisible());
}

// In the shown window, by clicks: OK follows the row selected. The "Error"
// row of a server whose capabilities fail (HTTP 500) is no layer: the
// preview drops the layer of another server chosen before, and OK goes off
// and stays off. A layer whose every picture the
// server refuses (a service exception) says so once and takes OK away, so
// that no download runs into a second refusal; choosing it again tries again.
TEST_F(CorlaDlgLayerTest, OkDownloadsOnlyTheLayerSelectedAndNoneThatFailed)
{
    corla_test::BoxAnswerer boxes;
    OpenShown();
    if (HasFatalFailure()) return;
    const QModelIndex category = Category();
    const QModelIndex server = Row("A server", category);
    const QModelIndex failing = Row("E failing server", category);
    const QModelIndex refusing = Row("F refusing server", category);
    ASSERT_TRUE(server.isValid() && failing.isValid() && refusing.isValid());
    Ui().sourceTree->expand(server);
    ASSERT_TRUE(WaitFor([&] { return Row("Grey ramp", server).isValid(); })) << PageLog();
    QSignalSpy started(dialog.get(), &CorlaDlg::StartDownload);
    ClickRow(Row("Grey ramp", server));
    ASSERT_TRUE(WaitFor([&] { return dialog->CurrentLayer().name == "grey"; })) << PageLog();
    ASSERT_TRUE(OkEnabled());

    // The failing server: its error box, then its "Error" row.
    Ui().sourceTree->expand(failing);
    ASSERT_TRUE(WaitFor([&] { return dialog->LastPageError().value("Status").toInt() == 500; })) << PageLog();
    EXPECT_GE(boxes.seen.shown, 1);
    ASSERT_TRUE(WaitFor([&] { return Row("Error", failing).isValid(); })) << PageLog();
    EXPECT_EQ(dialog->CurrentLayer().name, QStringLiteral("grey"));
    EXPECT_TRUE(OkEnabled());
    ClickRow(Row("Error", failing));
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(PreviewLayer(), QString());
    ClickOk();
    QTest::qWait(50);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(holder);
    // A change of the area does not bring OK back while the row is selected.
    Ui().arealExtDataSrc->click();
    EXPECT_FALSE(OkEnabled());
    // The grey layer again: shown again, OK back.
    ClickRow(Row("Grey ramp", server));
    ASSERT_TRUE(WaitFor([&] { return dialog->CurrentLayer().name == "grey"; })) << PageLog();
    EXPECT_EQ(PreviewLayer(), QStringLiteral("grey"));
    EXPECT_TRUE(OkEnabled());

    // The refusing server's broken layer: loads, then every picture of it
    // is refused; one box, and OK off.
    Ui().sourceTree->expand(refusing);
    ASSERT_TRUE(WaitFor([&] { return Row("Broken", refusing).isValid(); })) << PageLog();
    const int boxesBefore = boxes.seen.shown;
    ClickRow(Row("Broken", refusing));
    ASSERT_TRUE(WaitFor([&] { return dialog->LastPageError().value("name").toString() == "TileError"; }, 60000))
        << PageLog();
    EXPECT_TRUE(dialog->LastPageError().value("URL").toString().contains("LAYERS=broken"));
    EXPECT_EQ(boxes.seen.title, "Download Online Maps Error (JS)");
    EXPECT_EQ(boxes.seen.shown, boxesBefore + 1);
    EXPECT_TRUE(dialog->CurrentLayer().name.isEmpty());
    EXPECT_FALSE(OkEnabled());
    ClickOk();
    QTest::qWait(200);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(holder);
    EXPECT_EQ(boxes.seen.shown, boxesBefore + 1);
    // The preview shows the selected layer (its refused pictures) or nothing.
    const QString shown = PreviewLayer();
    EXPECT_TRUE(shown == "broken" || shown.isEmpty()) << shown.toStdString();

    // A working layer of that server: OK again.
    ClickRow(Row("Grey ramp", refusing));
    ASSERT_TRUE(WaitFor([&] { return dialog->CurrentLayer().name == "grey"; })) << PageLog();
    EXPECT_EQ(dialog->CurrentDataSource().title, QStringLiteral("F refusing server"));
    EXPECT_TRUE(OkEnabled());
    EXPECT_FALSE(dialog->GetStoredException());
    EXPECT_TRUE(dialog->isVisible());
}

// A row that is no layer current before the page is ready (as the tree
// makes its first row current when the shown window gives it the focus):
// an empty preview, OK off, and no error.
TEST_F(CorlaDlgLayerTest, ARowThatIsNoLayerCurrentAtTheStartShowsAndReportsNothing)
{
    corla_test::BoxAnswerer boxes;
    Open(nullptr, [this] { Ui().sourceTree->setCurrentIndex(Category()); });
    if (HasFatalFailure()) return;
    QTest::qWait(200);
    EXPECT_EQ(boxes.seen.shown, 0) << boxes.seen.title << ": " << boxes.seen.text;
    EXPECT_TRUE(dialog->LastPageError().isEmpty());
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(PreviewLayer(), QString());
}

TEST_F(CorlaDlgLayerTest, OkCreatesTheImageOnDiskOrSaysWhyItCannot)
{
    corla_test::BoxAnswerer boxes;
    OpenGreyLayerWithBox("0", "10", "10", "0");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OkEnabled());
    const auto [width, height] = dialog->GetPixelSize(dialog->GetSelectedScale());
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    EXPECT_TRUE(Ui().scaleText->text().contains(" pixels, ")) << Ui().scaleText->text().toStdString();

    // A size no disk holds: the box, and the dialog stays.
    QSignalSpy started(dialog.get(), &CorlaDlg::StartDownload);
    dialog->RunScript("var keptSize = getUserBoundsSizePixels;"
                      "getUserBoundsSizePixels = function () { return {width: 1e12, height: 3e9}; };");
    dialog->OnOK();
    EXPECT_EQ(boxes.seen.title, "Error creating image!");
    EXPECT_EQ(boxes.seen.text, "Could not create a 2147483647x2147483647 image on disk!\n"
                               "Image dimensions exceeded bounds (32768 on a side).");
    EXPECT_TRUE(started.isEmpty());
    const QDir cache(home.path() + "/XDG_CACHE_HOME/corla");
    EXPECT_TRUE(cache.entryList(QDir::Files).isEmpty());
    dialog->RunScript("getUserBoundsSizePixels = keptSize;");

    // The top scale step is refused before any file is made.
    const int chosen = Ui().scaleSlider->value();
    Ui().scaleSlider->setValue(Ui().scaleSlider->maximum());
    const auto [topWidth, topHeight] = dialog->GetPixelSize(dialog->GetSelectedScale());
    ASSERT_GT(topWidth, 32768);
    boxes.seen = {};
    dialog->OnOK();
    EXPECT_GE(boxes.seen.shown, 1);
    EXPECT_EQ(boxes.seen.text, QStringLiteral("Could not create a %1x%2 image on disk!\n"
                                              "Image dimensions exceeded bounds (32768 on a side).")
                                   .arg(topWidth)
                                   .arg(topHeight)
                                   .toStdString());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(cache.entryList(QDir::Files).isEmpty());
    Ui().scaleSlider->setValue(chosen);

    dialog->OnOK();
    ASSERT_EQ(started.size(), 1);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->IsOpen());
    EXPECT_EQ(holder->GetWidth(), width);
    EXPECT_EQ(holder->GetHeight(), height);
    EXPECT_EQ(cache.entryList(QDir::Files), QStringList{QFileInfo(QString::fromStdString(holder->GetPath().ToUtf8())).fileName()});
    EXPECT_TRUE(Ui().previewBrowser->isHidden());
    // The page no longer talks to the dialog.
    EXPECT_TRUE(dialog->GetPreviewFrame()->evaluateJavaScript("corla === null").toBool());
}

// The whole road of a stand-alone run: a layer, a small box, OK, then the
// accept path downloads the box into the image on disk, georeferences it
// and saves the PNG beside it in the temporary folder.
class CorlaDlgAcceptTest : public CorlaDlgLayerTest {
protected:
    void RunAcceptPath();
};

// The accept path ends the program's event loop, and a quit asked for
// without a running loop would end every later modal loop of this test
// program at once: the road runs in a child of its own.
TEST_F(CorlaDlgAcceptTest, OkThenTheAcceptPathGivesAGeoreferencedImageAndItsPng)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunAcceptPath();
            std::_Exit(HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

void CorlaDlgAcceptTest::RunAcceptPath()
{
    corla_test::BoxAnswerer boxes;
    OpenGreyLayerWithBox("1", "2", "2", "1");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OkEnabled());
    const auto [width, height] = dialog->GetPixelSize(dialog->GetSelectedScale());
    ASSERT_GT(width, 0);
    ASSERT_LE(width, 2048);

    const QStringList pngFilter{QStringLiteral("Corla-*.png")};
    const QStringList pngsBefore = QDir::temp().entryList(pngFilter, QDir::Files);
    QSignalSpy started(dialog.get(), &CorlaDlg::StartDownload);
    dialog->OnOK();
    ASSERT_EQ(started.size(), 1);
    ASSERT_TRUE(holder);
    ASSERT_NO_THROW(corla::DownloadAndHandOver(*dialog, holder, 0)) << PageLog();
    ASSERT_TRUE(holder);
    const QString tiff = QString::fromStdString(holder->GetPath().ToUtf8());
    shr::GString error;
    ASSERT_TRUE(!holder->IsOpen() || holder->Close(error)) << error.ToUtf8();

    QStringList pngs = QDir::temp().entryList(pngFilter, QDir::Files);
    for (const QString& before : pngsBefore) pngs.removeAll(before);
    ASSERT_EQ(pngs.size(), 1);
    const QString png = QDir::temp().filePath(pngs.front());

    GDALAllRegister();
    std::unique_ptr<GDALDataset> image(static_cast<GDALDataset*>(GDALOpen(tiff.toUtf8().constData(), GA_ReadOnly)));
    std::unique_ptr<GDALDataset> saved(static_cast<GDALDataset*>(GDALOpen(png.toUtf8().constData(), GA_ReadOnly)));
    QFile::remove(png);
    ASSERT_TRUE(image && saved);
    EXPECT_EQ(image->GetRasterXSize(), width);
    EXPECT_EQ(image->GetRasterYSize(), height);
    EXPECT_EQ(saved->GetRasterXSize(), width);
    EXPECT_EQ(saved->GetRasterYSize(), height);
    double transform[6] = {};
    ASSERT_EQ(image->GetGeoTransform(transform), CE_None);
    EXPECT_GT(transform[1], 0);
    EXPECT_LT(transform[5], 0);
    ASSERT_NE(image->GetSpatialRef(), nullptr);
    EXPECT_STREQ(image->GetSpatialRef()->GetAuthorityCode(nullptr), "3857");
    // The server's grey ramp landed: not every pixel is transparent, and
    // the PNG holds the same pixels as the GeoTIFF.
    std::vector<std::uint8_t> fromTiff(std::size_t(width) * height * 4), fromPng(fromTiff.size());
    ASSERT_EQ(image->RasterIO(GF_Read, 0, 0, width, height, fromTiff.data(), width, height, GDT_Byte, 4, nullptr, 4,
                              4 * width, 1),
              CE_None);
    ASSERT_EQ(saved->RasterIO(GF_Read, 0, 0, width, height, fromPng.data(), width, height, GDT_Byte, 4, nullptr, 4,
                              4 * width, 1),
              CE_None);
    EXPECT_EQ(fromTiff, fromPng);
    bool drawn = false;
    for (std::size_t i = 3; i < fromTiff.size() && !drawn; i += 4) drawn = fromTiff[i] != 0;
    EXPECT_TRUE(drawn);
}

}  // namespace
