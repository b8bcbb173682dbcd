// "Select Layer": the target layer of the view's Move to Another Layer.
#pragma once

#include <mfcwnd/ListCtrl.h>
#include <shrgui/DialogEx.h>

enum : int { IDC_MOVETO_LAYERS = 1141 };

class CMovetoLayer : public shrgui::CDialogEx {
public:
    explicit CMovetoLayer(CWnd* parent = nullptr);
    // The chosen layer's id after OK.
    int m_nLayer = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    CListCtrl m_List;
};

namespace spatial {
// Makes the view's Move to Another Layer ask through this dialog.
void InstallLayerChooser();
}  // namespace spatial
