// The two bases of the worksheet layer's class-library dialogs: both show
// the title bar's help button, open at the layer's shared dialog position
// (worksheet/WlPlacement.h) and store their position again when they close
// with OK or Cancel. The context-help system command shows the dialog's
// help topic.
//
// Not here: the plain list dialogs run by a dialog procedure; they place
// themselves but never store the position (worksheet/WlListDlgs.h).
#pragma once

#include <mfcwnd/Dialog.h>
#include <mfcwnd/PropertySheet.h>

namespace wkslib2 {

class CWLDialog : public CDialog {
    DECLARE_DYNAMIC(CWLDialog)
public:
    using CDialog::CDialog;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
};

class CWLPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(CWLPropertySheet)
    DECLARE_MESSAGE_MAP()
public:
    using CPropertySheet::CPropertySheet;

protected:
    BOOL OnInitDialog() override;
    // OK and Cancel: stores the sheet's position and lets the sheet's own
    // handling of the button go on (FALSE).
    virtual BOOL OnCloseCommand(UINT id);
};

}  // namespace wkslib2
