// The worksheet layer's dialog bases.
#include "worksheet/WlDialogBase.h"

#include "worksheet/WlPlacement.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>

namespace wkslib2 {

IMPLEMENT_DYNAMIC(CWLDialog, CDialog)

BOOL CWLDialog::OnInitDialog()
{
    // When the base class fails to initialise, the dialog is neither given the help button nor
    // placed.
    if (!CDialog::OnInitDialog()) return FALSE;
    m_dwExStyle |= WS_EX_CONTEXTHELP;
    AfxEnableContextHelpButton(this);
    PlaceDialog(GetParent() ? GetParent() : m_pParentWnd, this);
    return TRUE;
}

void CWLDialog::OnOK()
{
    // The position is stored before the base class ends the dialog, while its window still exists.
    StoreDialogPosition(this);
    CDialog::OnOK();
}

void CWLDialog::OnCancel()
{
    StoreDialogPosition(this);
    CDialog::OnCancel();
}

IMPLEMENT_DYNAMIC(CWLPropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CWLPropertySheet, CPropertySheet)
ON_COMMAND_EX(IDOK, OnCloseCommand)
ON_COMMAND_EX(IDCANCEL, OnCloseCommand)
END_MESSAGE_MAP()

BOOL CWLPropertySheet::OnInitDialog()
{
    EnableContextHelp();
    // The base's result is passed on unchanged, since it tells the dialog manager whether to set
    // the initial focus.
    const BOOL result = CPropertySheet::OnInitDialog();
    PlaceDialog(GetParent(), this);
    return result;
}

BOOL CWLPropertySheet::OnCloseCommand(UINT id)
{
    // Answering FALSE afterwards matters: TRUE would end the command's routing here, and the sheet
    // would not close.
    if (id == IDOK || id == IDCANCEL) StoreDialogPosition(this);
    return FALSE;
}

}  // namespace wkslib2
