/*
 * Builds the dialog, keeps its state between sessions and connects it with the preview page. The
 * constructor sets up the widgets and stored state, then creates the page, which loads in the
 * background and calls OnPreviewLoaded when it is ready; only then does the startup script run.
 * Scripts go to the page through RunScript, and the page answers through the callbacks, whose
 * bodies run inside Guarded. The destructor saves the state first and then takes the page down
 * while the widgets still exist.
 */
#include "CorlaDlg.h"

#include "CatalogueMenu.h"

#include "CollapsibleGroupBox.h"
#include "ErrorReporting.h"
#include "Exceptions.h"
#include "JSHelpers.h"
#include "Log.h"
#include "OwnerWindow.h"
#include "PageLogging.h"
#include "PageResources.h"
#include "Settings.h"

#include <QDataStream>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QIcon>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QTreeView>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

#include <cfloat>
#include <cmath>

namespace corla {
namespace {

constexpr const char16_t* kCorlaDlgSource = u"src/CorlaDlg.cpp";

// The value of the last statement, utilConnectCorla(), is the script's result, which
// OnPreviewLoaded tests as a bool. A statement added after it would change what is tested.
const QString kStartupScript = QStringLiteral(
    "console.log(\"C++ corla startup javascript.\");\ninitializeMap({});\ncorlaRequestConnectCorla();\nutilConnectCorla();\n");

// Members of the form are named by pointers to members, so one constant table serves both
// RestoreLayoutState and SaveLayoutState. The key is the entry under "dialogstate"; the default
// applies while that entry is missing.
struct Section {
    CollapsibleGroupBox* CorlaDlgForm::*full;
    CollapsibleGroupBox* CorlaDlgForm::*header;
    const char* key;
    bool expandedByDefault;
};
constexpr Section kSections[] = {
    {&CorlaDlgForm::dataSourceGroup, &CorlaDlgForm::dataSourceGroupEmpty, "dsGroupExpanded", true},
    {&CorlaDlgForm::arealGroup, &CorlaDlgForm::arealGroupEmpty, "areaGroupExpanded", true},
    {&CorlaDlgForm::infoGroup, &CorlaDlgForm::infoGroupEmpty, "infoGroupExpanded", false},
    {&CorlaDlgForm::scaleGroup, &CorlaDlgForm::scaleGroupEmpty, "scaleGroupExpanded", true},
};

void SetGroupExpanded(CollapsibleGroupBox* full, CollapsibleGroupBox* header, bool expanded)
{
    // The two flags only choose the arrow that each box draws and stay the same in both states.
    // What changes is which box is visible, and that is one of the two.
    full->expanded = true;
    header->expanded = false;
    full->setVisible(expanded);
    header->setVisible(!expanded);
}

}  // namespace

std::unique_ptr<QSettings> OpenDialogSettings()
{
    // QSettings writes its changes back at the latest when it is destroyed, so the save functions
    // are done once their local object goes out of scope.
    return std::make_unique<QSettings>(GetUserSettingsFile(), QSettings::IniFormat);
}

bool RestoreWindowGeometry(QWidget* widget)
{
    auto settings = OpenDialogSettings();
    settings->beginGroup(QStringLiteral("windowstate"));
    const QByteArray geometry = settings->value(QStringLiteral("wingeo")).toByteArray();
    if (geometry.isEmpty()) return false;
    QRect frame, client;
    // Bytes that ReadSavedGeometry does not accept are left to Qt's own restoreGeometry, which
    // also gives the answer.
    if (!ReadSavedGeometry(geometry, frame, client)) return widget->restoreGeometry(geometry);
    // The window itself goes where it was: placed by its frame, a window
    // manager that frames it only after it is shown would put the frame
    // there and the window one frame lower. The saved frame stays inside
    // the work area, which takes the window with it.
    RECT rect{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    ClampToWorkArea(rect);
    // Only the shift that the clamping gave the frame's corner is used; the size stays. If the
    // frame's left moves from -50 to 0, a window at -42 goes to 8.
    widget->setGeometry(client.translated(rect.left - frame.left(), rect.top - frame.top()));
    return true;
}

// Reads just the start of the saved bytes; what follows the two rectangles is ignored. The
// rectangles may be overwritten even when the answer is false, so callers may use them only on
// true.
bool ReadSavedGeometry(const QByteArray& geometry, QRect& frame, QRect& client)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    stream >> magic >> major >> minor >> frame >> client;
    // Bytes that end too early show up in the stream's status. The containment test also rejects
    // rectangles that are valid one by one but do not fit together as frame and window.
    return stream.status() == QDataStream::Ok && magic == 0x1D9D0CB && major >= 1 && frame.isValid() &&
           client.isValid() && frame.contains(client);
}

void SaveWindowGeometry(QWidget* widget)
{
    auto settings = OpenDialogSettings();
    settings->beginGroup(QStringLiteral("windowstate"));
    settings->setValue(QStringLiteral("wingeo"), widget->saveGeometry());
}

// Without extents m_extents becomes an inverted box, with DBL_MAX where the lower bounds go and
// -DBL_MAX for the upper ones, which no real area can equal.
CorlaDlg::CorlaDlg(const shr::Box2d* extents, std::shared_ptr<shr::IHelp> help, BitmapHolder* output,
                   const CatalogueFiles& catalogue)
    : QDialog(nullptr),
      m_extents(extents ? *extents : shr::Box2d(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX)),
      m_help(std::move(help)),
      m_output(output),
      m_catalogueFiles(catalogue),
      m_catalogue(std::make_shared<DataSourceTree>(this))
{
    // The condition is written as a negated "all inside", so a NaN, which fails every comparison,
    // is rejected too. An x1 of 360 passes and 361 does not. Throwing from the constructor means
    // that the destructor does not run, so nothing is saved.
    if (extents && !(extents->x0 >= -360 && extents->y0 >= -90 && extents->x1 <= 360 && extents->y1 <= 90))
        ThrowInternal(kCorlaDlgSource, __LINE__, u"The initial extents lie outside -360, -90, 360, 90.");
    m_ui.setupUi(this);
    setObjectName(QStringLiteral("CorlaDialog"));
    setWindowIcon(QIcon(QString::fromLatin1(kSmallDialogIcon)));
    SetUpCatalogue(catalogue);
    ConnectAreaControls();
    connect(m_ui.scaleSlider, &QSlider::valueChanged, this, &CorlaDlg::OnScaleChanged);
    RestoreBounds();
    RestoreLayoutState();
    // The page must exist before the catalogue menu below, which keeps a plain pointer to it.
    CreatePreviewPage();
    // The catalogue's right-click actions; a child of the dialog.
    m_catalogueMenu =
        new CatalogueMenu(m_ui.sourceTree, m_catalogue.get(), m_previewPage.get(), this, m_help, m_catalogueFiles.user);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // After the flags, which make the window anew.
    RestoreWindowGeometry(this);
    connect(m_ui.okCancelBox, &QDialogButtonBox::helpRequested, this, &CorlaDlg::OnHelp);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWhatsThis(QString::fromLatin1(kHelpTopic));

    RestoreTreeViewState(m_ui.sourceTree, m_catalogueFiles.user);
    connect(m_ui.okCancelBox, &QDialogButtonBox::accepted, this, &CorlaDlg::OnOK);
    // OK starts disabled, because at this point the preview has no layer to download yet.
    m_ui.okCancelBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    m_ui.progressBar->hide();
}

CorlaDlg::~CorlaDlg()
{
    // Saving comes first, while the tree, the splitter and the fields that it reads are still in
    // place.
    SaveState();
    // From here on OnError only logs, so an error sent during the teardown cannot open a report or
    // touch the current layer.
    m_acceptPageErrors = false;
    // The page goes before the widgets that its log and view use.
    if (m_previewPage) m_ui.previewBrowser->setPage(nullptr);
    m_previewPage.reset();
}

void CorlaDlg::SaveState()
{
    // The destructor calls this, and an exception that left a destructor would end the program.
    // The first failure skips the steps after it. The report gets no parent, as the dialog is on
    // its way out.
    try {
        m_catalogue->SaveUserCatalogue(m_catalogueFiles.user);
        SaveTreeViewState(m_ui.sourceTree, m_catalogueFiles.user);
        SaveLayoutState();
        StoreBounds();
        SaveWindowGeometry(this);
    } catch (...) {
        ReportCurrentException(nullptr);
    }
}

void CorlaDlg::RestoreLayoutState()
{
    auto settings = OpenDialogSettings();
    settings->beginGroup(QStringLiteral("dialogstate"));
    for (const Section& section : kSections) {
        const bool expanded = settings->value(QLatin1String(section.key), section.expandedByDefault).toBool();
        SetGroupExpanded(m_ui.*section.full, m_ui.*section.header, expanded);
    }
    // With nothing stored the byte array is empty, restoreState refuses it and the splitter keeps
    // its sizes.
    m_ui.splitter->restoreState(settings->value(QStringLiteral("splitterstate")).toByteArray());
}

void CorlaDlg::SaveLayoutState()
{
    auto settings = OpenDialogSettings();
    settings->beginGroup(QStringLiteral("dialogstate"));
    // isHidden asks whether the box itself was hidden, not whether it can be seen. When the dialog
    // has closed, isVisible would be false for each box, while an expanded section still answers
    // false to isHidden and is stored as true.
    for (const Section& section : kSections)
        settings->setValue(QLatin1String(section.key), !(m_ui.*section.full)->isHidden());
    settings->setValue(QStringLiteral("splitterstate"), m_ui.splitter->saveState());
}

void CorlaDlg::OnHelp() { m_help->ShowHelp(QStringToGString(QString::fromLatin1(kHelpTopic)), shr::GString()); }

// ---------------------------------------------------------------- the page

void CorlaDlg::CreatePreviewPage()
{
    InitPageResources();
    m_previewPage = std::make_unique<WebPage>(m_ui.infoLog);
    QWebSettings* settings = m_previewPage->settings();
    if (!settings) ThrowInternal(kCorlaDlgSource, __LINE__, u"The preview page has no settings.");
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    settings->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, true);
    // This is a static setting: it applies to the whole process, not just to this page.
    QWebSettings::setOfflineStoragePath(GetSharedFolder());
    m_ui.previewBrowser->setPage(m_previewPage.get());
    // Local content may reach remote servers but, unlike remote pages,
    // never local files (WebPage keeps that off).
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebSettings::AutoLoadImages, true);

    QNetworkAccessManager* manager = m_previewPage->networkAccessManager();
    if (!manager) ThrowInternal(kCorlaDlgSource, __LINE__, u"The preview page has no network manager.");
    // The logger is a child of the dialog, and children are deleted after the destructor's body,
    // which releases the page. The page therefore goes before the manager it uses.
    m_previewPage->setNetworkAccessManager(new NetworkManagerLogger(m_ui.infoLog, manager, this));

    QWebFrame* frame = m_previewPage->mainFrame();
    frame->addToJavaScriptWindowObject(QStringLiteral("corla"), this);
    // Each new document starts with a new window object: `corla` goes onto it.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
            [this, frame] { frame->addToJavaScriptWindowObject(QStringLiteral("corla"), this); });
    frame->evaluateJavaScript(QStringLiteral("console.log( corla );"));
    frame->evaluateJavaScript(QStringLiteral("console.log(\"C++: Loading HTML.\");"));
    // load returns before the document is there, so nothing that needs the page's functions may
    // follow here; that work belongs in OnPreviewLoaded.
    frame->load(QUrl(QStringLiteral("qrc:///QtTest/html/preview.html")));
}

QWebPage* CorlaDlg::GetPreviewPage() const
{
    // A null test on the view would not do, because QWebView::page() makes a page of its own when
    // none is set. Comparing it with m_previewPage tells the two apart.
    if (!m_previewPage || m_ui.previewBrowser->page() != m_previewPage.get())
        ThrowInternal(kCorlaDlgSource, __LINE__, u"The preview has no page.");
    return m_previewPage.get();
}

QWebFrame* CorlaDlg::GetPreviewFrame() const
{
    QWebFrame* frame = GetPreviewPage()->currentFrame();
    if (!frame) ThrowInternal(kCorlaDlgSource, __LINE__, u"The preview page has no frame.");
    return frame;
}

QVariant CorlaDlg::RunScript(const QString& script)
{
    return EvaluateWithHandler(GetPreviewFrame(), script, QStringLiteral("corla"), QStringLiteral("OnError"));
}

void CorlaDlg::Guarded(const char16_t* file, int line, const std::function<void()>& body)
{
    // The file and line are those of the callback, for the log. The exception is kept for
    // GetStoredException, a later one replacing it, and done(0) closes the dialog as rejected.
    try {
        body();
    } catch (...) {
        Log(shr::LOG_ERROR, QStringLiteral("%1(%2): Caught a C++ exception inside a JS called callback.")
                                .arg(QString::fromUtf16(file))
                                .arg(line));
        m_storedException = std::current_exception();
        done(0);
    }
}

void CorlaDlg::OnPreviewLoaded()
{
    Guarded(kCorlaDlgSource, __LINE__, [this] {
        const QVariant started = RunScript(kStartupScript);
        // A script that yields nothing gives an invalid QVariant, which cannot convert to bool and
        // so counts as a failed start.
        if (!started.canConvert<bool>() || !started.toBool())
            ThrowInternal(kCorlaDlgSource, __LINE__, u"The preview page did not start.");
        const QVariantList scales = GetFixedScales();
        // Slider positions are indexes into the scales: 20 scales give 0 to 19. An empty list
        // would give a maximum of -1, so the range is then left alone.
        if (!scales.isEmpty()) m_ui.scaleSlider->setRange(0, int(scales.size()) - 1);
    });
}

void CorlaDlg::OnError(QVariantMap qmap)
{
    Guarded(kCorlaDlgSource, __LINE__, [&] {
        const QString text = DumpVariantMap(qmap, QString());
        if (!m_acceptPageErrors) {
            Log(shr::LOG_INFO, QStringLiteral("Corla ignoring error:"));
            Log(shr::LOG_INFO, text);
            return;
        }
        m_lastPageError = qmap;
        // The time of receipt goes only into the stored copy; the report below gets the page's map
        // unchanged.
        m_lastPageError.insert(QStringLiteral("recvd"), QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        // A missing status reads as 0 and a missing address as an empty string, in which case
        // OnHttpError is not emitted.
        const int status = qmap.value(QStringLiteral("Status")).toInt();
        const QString url = qmap.value(QStringLiteral("URL")).toString();
        // A picture of the shown layer that its server refused: a download
        // of that layer would be refused the same way.
        if (qmap.value(QStringLiteral("name")).toString() == QLatin1String("TileError") && IsCurrentLayerPicture(url))
            DropCurrentLayer();
        ReportJSError(qmap, m_reportedUrls, this);
        if (!url.isEmpty()) emit OnHttpError(url, status);
    });
}

void CorlaDlg::OnProgress(QVariantMap progress)
{
    Guarded(kCorlaDlgSource, __LINE__, [&] {
        QProgressBar* bar = m_ui.progressBar;
        // The kinds are tested in this order, so a message with several of the keys is handled by
        // the first match only.
        if (progress.contains(QStringLiteral("start"))) {
            const bool determinate =
                progress.value(QStringLiteral("start")).toMap().value(QStringLiteral("determinate")).toBool();
            bar->reset();
            bar->show();
            // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
            bar->setRange(0, determinate ? 100 : 0);
        } else if (progress.contains(QStringLiteral("stop"))) {
            bar->hide();
        } else if (progress.contains(QStringLiteral("proportion"))) {
            // Fractions are cut off and the bar only moves forward: 0.457 shows 45, and a
            // following 0.452 also gives 45 and changes nothing. On a busy bar the maximum is 0,
            // so a proportion of 0.01 or more is ignored.
            const double percent = std::trunc(progress.value(QStringLiteral("proportion")).toDouble() * 100.0);
            // A NaN or a value off the bar is no step forward.
            if (percent > bar->value() && percent <= bar->maximum()) bar->setValue(int(percent));
        } else if (progress.contains(QStringLiteral("indeterminate"))) {
            // On a bar from 0 to 100 this goes back to 0, and later proportions count up from
            // there.
            bar->setValue(bar->minimum());
        } else if (!progress.contains(QStringLiteral("message"))) {
            // A "message" alone is accepted without effect. Anything else is an internal error,
            // which Guarded stores before it closes the dialog.
            ThrowInternal(kCorlaDlgSource, __LINE__, u"Unknown progress message from the preview page.");
        }
    });
}

}  // namespace corla
