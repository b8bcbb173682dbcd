// The Font dialog: faces split by their pitch bit, and the values it
// hands back after OK.
#include "worksheet/WlFontDlg.h"

#include "WorksheetTestSupport.h"

#include <fontfaces/Faces.h>
#include <winapi/winuser.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QTimer>

using namespace wkslib2;

namespace {

std::vector<std::string> Names(const std::vector<shr::GString>& names)
{
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.ToUtf8());
    return out;
}

struct FontDialog : ::testing::Test {
    // The face list is shared by the whole process. It is copied first and then replaced by a
    // fixed one, so the results do not depend on the fonts installed on the machine.
    void SetUp() override
    {
        wks_test::StartLayer();
        auto& faces = typo::CSystemFaceInfo::Instance();
        for (std::size_t i = 0; i < faces.GetNumItems(); ++i) saved.push_back(*faces.GetFaceInfo(i));
        // Sans appears twice to test duplicates, and Hidden has 0 as its second argument, which
        // keeps it out of both lists.
        faces.SetFaces({typo::CFaceInfo(u"Sans"), typo::CFaceInfo(u"Mono", 1, 0), typo::CFaceInfo(u"Sans"),
                        typo::CFaceInfo(u"Hidden", 0), typo::CFaceInfo(u"Alpha"), typo::CFaceInfo(u"Courier New", 1, 0)});
    }
    // Puts the real faces back for the tests that follow.
    void TearDown() override { typo::CSystemFaceInfo::Instance().SetFaces(saved); }
    std::vector<typo::CFaceInfo> saved;
};

TEST_F(FontDialog, FacesGoToTheBoxOfTheirPitch)
{
    const auto& faces = typo::CSystemFaceInfo::Instance();
    // The result is sorted and free of duplicates: Sans, Sans and Alpha give Alpha, Sans.
    EXPECT_EQ(Names(CFontDlg::FillFaceList(faces, true)), (std::vector<std::string>{"Alpha", "Sans"}));
    EXPECT_EQ(Names(CFontDlg::FillFaceList(faces, false)), (std::vector<std::string>{"Courier New", "Mono"}));
}

TEST_F(FontDialog, OkHandsBackTheChosenFacesAndSizes)
{
    CFontDlg dialog;
    dialog.m_variableFace = u"Sans";
    dialog.m_fixedFace = u"Mono";
    std::string shownFixed;
    int fixedCount = 0;
    // Queued before DoModal, which blocks; the controls are used while the dialog is open.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(dialog.m_dialog, nullptr);
        shownFixed = dialog.m_fixedBox->currentText().toStdString();
        fixedCount = dialog.m_fixedBox->count();
        dialog.m_variableBox->setCurrentText("Alpha");
        dialog.m_fixedSpin->setValue(12);
        dialog.m_dialog->accept();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shownFixed, "Mono");
    EXPECT_EQ(fixedCount, 2);
    EXPECT_EQ(dialog.m_variableFace.ToUtf8(), "Alpha");
    EXPECT_EQ(dialog.m_fixedSize, 12);
    // The variable size was never touched and keeps its initial 10.
    EXPECT_EQ(dialog.m_variableSize, 10);

    // The same object is shown again and cancelled: 20 stays in the spin box and m_fixedSize
    // remains 12.
    QTimer::singleShot(0, [&] {
        dialog.m_fixedSpin->setValue(20);
        dialog.m_dialog->reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_fixedSize, 12);
}

}  // namespace
