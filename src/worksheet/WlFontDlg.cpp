// The worksheet's Font dialog over Qt widgets.
#include "worksheet/WlFontDlg.h"

#include <fontfaces/Faces.h>
#include <mfcwnd/CWnd.h>
#include <winapi/winuser.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <set>

namespace wkslib2 {

namespace {

// The sizes the spin boxes offer, in points, and the step of their arrows.
constexpr int kMinSize = 0, kMaxSize = 36, kStep = 2;

QString ToQt(const shr::GString& s) { return QString::fromUtf16(s.GetString()); }

// One face box with its size, in a group.
QGroupBox* FaceGroup(const QString& title, const std::vector<shr::GString>& names, const shr::GString& face,
                     int size, QComboBox*& box, QSpinBox*& spin)
{
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    box = new QComboBox;
    for (const shr::GString& name : names) box->addItem(ToQt(name));
    box->model()->sort(0);
    // A face that isn't in the list gives index -1, so the box shows no choice and DoModal keeps
    // the old name.
    box->setCurrentIndex(box->findText(ToQt(face), Qt::MatchExactly | Qt::MatchCaseSensitive));
    spin = new QSpinBox;
    spin->setRange(kMinSize, kMaxSize);
    spin->setSingleStep(kStep);
    spin->setWrapping(true);
    // Qt clamps the value to the range, so the range has to be set first; a size of 40 shows as 36
    // and comes back as 36 after OK.
    spin->setValue(size);
    form->addRow(box);
    form->addRow(QObject::tr("Size (points):"), spin);
    return group;
}

}  // namespace

CFontDlg::CFontDlg(CWnd* parent) : m_parent(parent) {}

std::vector<shr::GString> CFontDlg::FillFaceList(const typo::CSystemFaceInfo& faces, bool variablePitch)
{
    // The set drops repeated family names and sorts the rest by UTF-16 code unit.
    std::set<std::u16string> names;
    for (std::size_t i = 0; i < faces.GetNumItems(); ++i) {
        const typo::CFaceInfo* face = faces.GetFaceInfo(i);
        if (!face || face->GetFaceType() != 1) continue;
        // Despite its name, this Windows metrics bit is set for a variable-pitch font and clear
        // for a fixed-pitch one. Testing it the other way round would swap the two lists.
        const bool variable = (face->GetPitchAndFamily() & typo::TMPF_FIXED_PITCH) != 0;
        if (variable == variablePitch) names.insert(face->GetFamilyName().str());
    }
    return std::vector<shr::GString>(names.begin(), names.end());
}

int CFontDlg::DoModal()
{
    // The dialog is on the stack and owns, through its layout, the widgets made below, so they go
    // when the function returns.
    QDialog dialog(m_parent ? m_parent->GetWidget() : nullptr);
    dialog.setWindowTitle(QObject::tr("Font"));
    auto* layout = new QVBoxLayout(&dialog);
    const typo::CSystemFaceInfo& faces = typo::CSystemFaceInfo::Instance();
    layout->addWidget(FaceGroup(QObject::tr("Variable Pitch Font"), FillFaceList(faces, true), m_variableFace,
                                m_variableSize, m_variableBox, m_variableSpin));
    layout->addWidget(FaceGroup(QObject::tr("Fixed Pitch Font"), FillFaceList(faces, false), m_fixedFace, m_fixedSize,
                                m_fixedBox, m_fixedSpin));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    m_dialog = &dialog;
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok) {
        // Index -1 means no face was picked; the old name then stays instead of turning into an
        // empty one.
        if (m_variableBox->currentIndex() >= 0) m_variableFace = shr::GString(m_variableBox->currentText().toStdU16String());
        if (m_fixedBox->currentIndex() >= 0) m_fixedFace = shr::GString(m_fixedBox->currentText().toStdU16String());
        m_variableSize = m_variableSpin->value();
        m_fixedSize = m_fixedSpin->value();
    }
    // The public pointers are cleared because the widgets they name die with the dialog at return.
    m_dialog = nullptr;
    m_variableBox = m_fixedBox = nullptr;
    m_variableSpin = m_fixedSpin = nullptr;
    return ok ? IDOK : IDCANCEL;
}

}  // namespace wkslib2
