// The worksheet's Font dialog: a variable-pitch and a fixed-pitch face,
// each with a size in points. The caller sets the four values, runs the
// dialog and reads them back after OK.
#pragma once

#include "worksheet/WksLib.h"

#include <vector>

class CWnd;
class QComboBox;
class QSpinBox;
class QDialog;

namespace typo {
class CSystemFaceInfo;
}

namespace wkslib2 {

class CFontDlg {
public:
    static constexpr int IDD = 19175;
    explicit CFontDlg(CWnd* parent = nullptr);
    // IDOK or IDCANCEL.
    int DoModal();

    // The names a face box offers: faces of type 1 whose pitch bit says
    // variable (or fixed) pitch, each once, in character-code order.
    static std::vector<shr::GString> FillFaceList(const typo::CSystemFaceInfo& faces, bool variablePitch);

    shr::GString m_variableFace = u"Arial";
    int m_variableSize = 10;
    shr::GString m_fixedFace = u"Courier New";
    int m_fixedSize = 10;

    // Set while the dialog runs (tests press its buttons).
    QDialog* m_dialog = nullptr;
    QComboBox* m_variableBox = nullptr;  // control 100
    QComboBox* m_fixedBox = nullptr;     // control 103
    QSpinBox* m_variableSpin = nullptr;  // controls 101, 102
    QSpinBox* m_fixedSpin = nullptr;     // controls 104, 105

private:
    CWnd* m_parent;
};

}  // namespace wkslib2
