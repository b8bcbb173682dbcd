// What the tablet calibration wizard's tests share, here and where the
// whole command runs: the wizard's buttons clicked and grid cells typed as
// the user does, points put into a calibration, and cs2cs as the oracle of
// UTM 33N positions.
#pragma once

#include <plotix_test/Calibration.h>

#include "calib/CalibrationObject.h"
#include "calib/ui/CalibrationDialog.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace calibui {

inline void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

inline QPushButton* WizardButton(CCalibrationDialog& sheet, const char* text)
{
    // the sheet's own buttons, not those of a dialog left inside a page
    for (QPushButton* b : sheet.GetWidget()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

// Clicks a wizard button as the user does; false when it is off.
inline bool Click(CCalibrationDialog& sheet, const char* text)
{
    QPushButton* b = WizardButton(sheet, text);
    if (!b || !b->isVisible() || !b->isEnabled()) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    Pump();
    return true;
}

inline bool Next(CCalibrationDialog& sheet) { return Click(sheet, "&Next >"); }
inline bool Back(CCalibrationDialog& sheet) { return Click(sheet, "< &Back"); }

// Types into a cell of a grid as the user does: the editor opens, takes
// the text and closes with Enter.
inline bool TypeCell(shrgui::CGridCtrl& grid, int row, int column, const char* text)
{
    if (!grid.EditCell(row, column)) return false;
    auto* edit = qobject_cast<QLineEdit*>(grid.GetEditorWidget());
    if (!edit) return false;
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
    Pump();
    if (grid.IsEditing()) grid.EndEditing(TRUE);
    return true;
}

inline double Number(const CString& text) { return std::strtod(text.ToUtf8().c_str(), nullptr); }

// Longitude and latitude in WGS 84 to UTM 33N as "cs2cs EPSG:4326 EPSG:32633" gives them.
inline DPoint2 Cs2cs(double lon, double lat)
{
    const std::string command = "echo '" + std::to_string(lat) + " " + std::to_string(lon) +
                                "' | cs2cs -f %.6f EPSG:4326 EPSG:32633 2>/dev/null";
    DPoint2 out(NAN, NAN);
    if (FILE* p = popen(command.c_str(), "r")) {
        if (fscanf(p, "%lf %lf", &out.x, &out.y) != 2) out = DPoint2(NAN, NAN);
        pclose(p);
    }
    return out;
}

// The points (source x and y, world x and y), all in use, as the calibration's.
template <std::size_t N>
void SetPointsInUse(CCalibrationObject& calib, const double (&pts)[N][4])
{
    calib.SetNumPoints(static_cast<int>(N));
    for (std::size_t i = 0; i < N; ++i)
        calib.SetPoint(static_cast<int>(i), plotix_test::CalibPoint(pts[i][0], pts[i][1], pts[i][2], pts[i][3]));
}

}  // namespace calibui
