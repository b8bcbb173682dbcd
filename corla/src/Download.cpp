#include "Download.h"

#include "Exceptions.h"

namespace corla {

namespace {
constexpr const char16_t* kSource = u"src\\Download.cpp";
}

QVariantMap DownloadMap(QWidget*, QWebPage*, const QString&, double, std::unique_ptr<vtio::BitmapFileWriter>&)
{
    ThrowInternal(kSource, __LINE__, u"The download is not available.");
}

void GeoreferenceDownload(vtio::BitmapFileWriter&, const QVariantMap&, const QVariantMap&)
{
    ThrowInternal(kSource, __LINE__, u"The download is not available.");
}

void SaveStandAloneImage(vtio::BitmapFileWriter&)
{
    ThrowInternal(kSource, __LINE__, u"The download is not available.");
}

}  // namespace corla
