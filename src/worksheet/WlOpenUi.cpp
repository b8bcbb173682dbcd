/*
 * Answers the questions of file open with real dialogs, behind the IWlOpenUi interface. The
 * readable formats are turned into filters for the Open dialog and for the list of file types,
 * while a workbook's sheet is chosen in a plain Qt list. DialogOpenUi hands out the one shared
 * object for wlSetOpenUi to register.
 */
#include "worksheet/WlOpenUi.h"

#include "worksheet/WlFileDlg.h"
#include "worksheet/WlListDlgs.h"

#include <mfcwnd/CWnd.h>
#include <vtexchange/IoFilter.h>

#include <QInputDialog>
#include <QStringList>

namespace wkslib2 {

namespace {

// One choice among texts; the index, or -1 when cancelled.
int ChooseFrom(CWnd* parent, const QString& title, const QString& label, const QStringList& items)
{
    if (items.isEmpty()) return -1;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent ? parent->GetWidget() : nullptr, title, label, items, 0, false, &ok);
    // The list is not editable, so the text is one of the items; among equal texts the first index
    // is returned.
    return ok ? items.indexOf(chosen) : -1;
}

class DialogUi : public IWlOpenUi {
public:
    bool RunOpenDialog(CWnd* parent, const shr::GString& title, const shr::GString& initialName, bool offerDatabase,
                       bool allowSeveral, std::vector<shr::GString>& paths, bool& showOptions, bool& database) override
    {
        FormatCodeList readable;
        readable.Build(0);
        vtio::IoFilterList filters;
        shr::GString masks;
        if (!readable.GetFilterList(filters) || !readable.GetMaskString(masks)) return false;
        // The first entry joins the masks of the readable formats, ahead of the filters for single
        // formats.
        const shr::GString text = u"All Data Files|" + masks + u"|" + filters.GetFilterString(6);
        CWlFileOpenDlg dialog(parent, initialName.IsEmpty() ? nullptr : initialName.GetString(), &filters,
                              text.GetString(), allowSeveral, offerDatabase, title.GetString());
        if (dialog.DoModal() != IDOK) return false;
        database = dialog.DatabaseChosen();
        showOptions = dialog.ShowOptions();
        paths.clear();
        // After a database choice the paths stay empty, which the caller must not take for a
        // cancel.
        if (!database)
            for (const CString& path : dialog.GetPathNames()) paths.emplace_back(path.str());
        return database || !paths.empty();
    }
    int ChooseFormat(CWnd* parent, const shr::GString& fileName, const FormatCodeList& formats) override
    {
        // The dialog keeps a pointer to this list, so the list must outlive it. The position
        // chosen in it is returned as an index into formats, so both must have the same order and
        // length.
        vtio::IoFilterList filters;
        if (!formats.GetFilterList(filters)) return -1;
        CMatchFilterDlg dialog(parent);
        dialog.m_strPath = fileName;
        dialog.m_pFilterList = &filters;
        return dialog.DoModal() == IDOK ? dialog.m_nFilter : -1;
    }
    int PickSheet(const shr::GString& fileName, const std::vector<shr::GString>& names) override
    {
        QStringList items;
        for (const shr::GString& n : names) items << QString::fromUtf16(n.GetString());
        return ChooseFrom(nullptr, "Select Worksheet", "Sheet of " + QString::fromUtf16(fileName.GetString()) + ":", items);
    }
};

}  // namespace

IWlOpenUi* DialogOpenUi()
{
    // The object lives as long as the program, so callers may keep the pointer and must not delete
    // it.
    static DialogUi ui;
    return &ui;
}

}  // namespace wkslib2
