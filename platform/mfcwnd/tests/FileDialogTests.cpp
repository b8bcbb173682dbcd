#include "TestApp.h"

#include <mfcwnd/FileDialog.h>

#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The types of the filter list as the dialog offers them: a name that
// shows its patterns keeps them once, a bare name gets them.
TEST(FileDialog, EachTypeShowsItsPatternsOnce)
{
    EnsureApp();
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY,
                       u"Comma Separated Values (*.csv)|*.csv|GeoTIFF Image (*.tif;*.tiff)|*.tif;*.tiff|Plain|*.txt||");
    QStringList offered;
    QTimer::singleShot(0, [&offered] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            offered = files->nameFilters();
            files->reject();
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(offered.join(" | ").toStdString(),
              "Comma Separated Values (*.csv) | GeoTIFF Image (*.tif *.tiff) | Plain (*.txt)");
}

}  // namespace
