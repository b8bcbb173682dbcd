// The resolution section of the main dialog: the page's fixed scales, the
// image size at the chosen one, and OK, which creates the image on disk.
#include "CorlaDlg.h"

#include "CorlaProgress.h"
#include "Downloader.h"
#include "ErrorReporting.h"
#include "Exceptions.h"
#include "JSHelpers.h"
#include "Log.h"
#include <corlaipc/CorlaIpc.h>

#include <vtexchange/BitmapFile.h>

#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QStorageInfo>
#include <QWebView>

#include <cmath>
#include <limits>

namespace corla {
namespace {

constexpr const char16_t* kCorlaDlgScaleSource = u"src/CorlaDlgScale.cpp";

// OnOK sends this to the page once the image file exists. The reference to corla is dropped last,
// after the calls that disconnect from it.
const QString kShutdownScript = QStringLiteral(
    "console.log(\"C++ corla shutdown javascript.\");\nuninitializeMap();\ncorlaRequestDisconnectCorla();\n"
    "utilDisconnectCorla();\nunregisterEventHandlers(map.baseLayer);\ncorla = null;\n");

// A page size to the nearest pixel: a missing, negative or NaN value gives
// 0, of which no image is made; a huge one the largest count, which no
// disk holds.
int PixelCount(const QVariant& value)
{
    bool ok = false;
    const double count = std::round(value.toDouble(&ok));
    // The test is written as a negated comparison so that NaN, for which every ordering comparison
    // is false, also ends here. A size of 0.4 has already been rounded to 0 and takes the same way
    // out.
    if (!ok || !(count > 0)) return 0;
    // This must come before the cast, because converting a double that int cannot hold is
    // undefined behaviour.
    if (count >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(count);
}

// The scale at a slider position. The list is fetched from the page anew while the slider keeps
// its old position, so an index outside the list falls back to the first scale. An empty list
// gives 0.
double ScaleAt(const QVariantList& scales, int index)
{
    if (index < 0 || index >= scales.size()) index = 0;
    return scales.value(index).toDouble();
}

}  // namespace

// Shortens a value to a whole number and a suffix by finding the power of the base just below it.
// With base 1024, 1536 lies between 1024 and 1048576, 1536 / 1024 + 0.5 is cut to 2, and the text
// is "2 K". Values under 1 keep two decimals. From the ninth power of the base upwards no suffix
// fits and the text is empty.
QString MagnitudeText(double value, double base)
{
    static const char* const suffixes[] = {"", "K", "M", "G", "T", "P", "E", "Z", "Y"};
    // Zero, negative values and NaN become 0.01 here, so the loop below sees only values from 1
    // upwards.
    if (!(value >= 0.01)) value = 0.01;
    if (value < 1) return QString::asprintf("%3.2f", value);
    for (int k = 0; k < 9; ++k) {
        const double lower = std::pow(base, k);
        const double upper = std::pow(base, k + 1);
        if (lower <= value && value < upper) {
            const auto n = static_cast<long long>(value / lower + 0.5);
            QString text = QString::number(n);
            if (*suffixes[k]) text += QLatin1Char(' ') + QLatin1String(suffixes[k]);
            return text;
        }
    }
    return QString();
}

// Tells why an image of this size cannot be made, or returns an empty string when nothing stands
// against it. A negative freeBytes means that the free space is unknown and skips the disk check.
// A file that fills the free space exactly is accepted.
QString ImageSizeProblem(int width, int height, double freeBytes)
{
    if (width > kMaxImageSide || height > kMaxImageSide) return QString::fromStdU16String(kImageTooBigText);
    const double bytes = vtio::BitmapFileWriter::FileBytes(width, height);
    if (freeBytes >= 0 && bytes > freeBytes)
        return QStringLiteral("The image needs %1B on disk, and the cache folder's disk has %2B free.")
            .arg(MagnitudeText(bytes, 1024), MagnitudeText(freeBytes, 1024));
    return QString();
}

// Asks the page on each call, so the list follows the layer now shown. An answer that is null or
// no list becomes an empty list, which the callers read as having no scales to offer.
QVariantList CorlaDlg::GetFixedScales()
{
    const QVariant scales = RunScript(QStringLiteral("getFixedScales();"));
    if (scales.isNull() || !scales.canConvert<QVariantList>()) return {};
    return scales.toList();
}

std::pair<int, int> CorlaDlg::GetPixelSize(double scale)
{
    // An answer that is no record turns into an empty map, so both sides come out as 0 and the
    // callers treat the size as unknown.
    const QVariantMap size = RunScript(MakeUserBoundsSizeScript(scale)).toMap();
    return {PixelCount(size.value(QStringLiteral("width"))), PixelCount(size.value(QStringLiteral("height")))};
}

// Returns 0 when the page has no scales, so a caller must check for 0 before using the result as a
// scale.
double CorlaDlg::GetSelectedScale()
{
    const QVariantList scales = GetFixedScales();
    if (scales.isEmpty()) return 0;
    return ScaleAt(scales, m_ui.scaleSlider->value());
}

QVariantMap CorlaDlg::GetCurrentLayer()
{
    const QVariant layer =
        EvaluateWithHandler(GetPreviewFrame(), QStringLiteral("getCurrentLayer();"), QStringLiteral("console"),
                            QStringLiteral("error"));
    // No layer is a normal answer and gives an empty map; only an answer of another type counts as
    // an internal error.
    if (layer.isNull()) return {};
    if (!layer.canConvert<QVariantMap>()) ThrowInternal(kCorlaDlgScaleSource, __LINE__, u"The page's current layer is no record.");
    return layer.toMap();
}

// Takes the list from the caller so that one already fetched is not asked for again; an empty list
// shows "N/A" without running a script. A scale of 25000 with 2000 x 1000 pixels reads "1 : 25 K
// (2 K x 1 K pixels, 8 MB)": four bytes per pixel make 8000000 bytes, about 7.6 times 1024
// squared. The product is taken in double because it can exceed an int.
void CorlaDlg::UpdateScaleText(const QVariantList& scales)
{
    if (scales.isEmpty()) {
        m_ui.scaleText->setText(QStringLiteral("N/A"));
        return;
    }
    const double scale = ScaleAt(scales, m_ui.scaleSlider->value());
    QString text = QStringLiteral("1 : %1").arg(MagnitudeText(scale, 1000));
    const auto [width, height] = GetPixelSize(scale);
    if (width > 0 && height > 0)
        text += QStringLiteral(" (%1 x %2 pixels, %3B)")
                    .arg(MagnitudeText(width, 1000), MagnitudeText(height, 1000),
                         MagnitudeText(double(height) * double(width) * 4, 1024));
    m_ui.scaleText->setText(text);
}

void CorlaDlg::RefreshScales()
{
    const QVariantList scales = GetFixedScales();
    UpdateScaleText(scales);
    // Positions are list indexes, so five scales give 0 to 4. An empty list leaves the old range
    // in place.
    if (!scales.isEmpty()) m_ui.scaleSlider->setRange(0, int(scales.size()) - 1);
}

void CorlaDlg::OnScaleChanged(int) { UpdateScaleText(GetFixedScales()); }

// The sizes are worked out through a callback, and each call runs a script in the page for the
// scale at that index.
void CorlaDlg::SetReasonableDefaultResolution(QVariantList qvScales)
{
    m_ui.scaleSlider->setValue(ReasonableScaleIndex(int(qvScales.size()), [&](int i) {
        return GetPixelSize(qvScales.at(i).toDouble());
    }));
}

// Checks the fields, the size and the disk before touching anything, then creates the file, and
// only after that shuts the page down and starts the download. A failed check or creation returns
// early with the preview still working, so the operator can choose another scale.
void CorlaDlg::OnOK()
{
    if (!ValidateBoxFields() || !ValidateCenterFields()) return;
    const QVariantList scales = GetFixedScales();
    if (scales.isEmpty()) {
        done(0);
        return;
    }
    const auto [width, height] = GetPixelSize(ScaleAt(scales, m_ui.scaleSlider->value()));
    if (width <= 0 || height <= 0) return;
    if (!m_output) ThrowInternal(kCorlaDlgScaleSource, __LINE__, u"The dialog has no holder for the image.");
    const QString failure = QStringLiteral("Could not create a %1x%2 image on disk!").arg(width).arg(height);
    // When the disk cannot be determined, -1 is passed on and only the side limit is checked.
    const QStorageInfo disk(GStringToQString(CacheFolder()));
    const QString problem = ImageSizeProblem(width, height, disk.isValid() ? double(disk.bytesAvailable()) : -1.0);
    if (!problem.isEmpty()) {
        Log(shr::LOG_ERROR, failure + QLatin1Char(' ') + problem);
        ReportError(QStringLiteral("Error creating image!"), failure + QLatin1Char('\n') + problem, this);
        return;
    }

    auto progress = std::make_shared<Progress>(this);
    progress->ProgressStart(u"Creating image...", 0, 0);
    *m_output = std::make_unique<vtio::BitmapFileWriter>();
    shr::GString error;
    shr::GString path = NewCachedBitmapPath(error);
    // Create runs only when a path was obtained; otherwise the error text comes from
    // NewCachedBitmapPath.
    const bool created = !path.IsEmpty() && (*m_output)->Create(path, width, height, error);
    if (!error.IsEmpty()) Log(shr::LOG_ERROR, GStringToQString(error));
    // A cancel ends the method here, before an error box, the page's shutdown or the download.
    if (progress->Dialog()->wasCanceled()) return;
    // This pointer is the only owner, so the reset destroys the application-modal progress dialog
    // before an error box can open, which it would otherwise block.
    progress.reset();

    if (!created) {
        // The empty file made for the image is of no use to anyone.
        if (!path.IsEmpty()) QFile::remove(GStringToQString(path));
        ReportError(QStringLiteral("Error creating image!"),
                    error.IsEmpty() ? failure : failure + QLatin1Char('\n') + GStringToQString(error), this);
        return;
    }
    EvaluateWithHandler(GetPreviewFrame(), kShutdownScript, QStringLiteral("console"), QStringLiteral("error"));
    m_ui.previewBrowser->hide();
    emit StartDownload();
}

}  // namespace corla
