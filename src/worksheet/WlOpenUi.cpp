#include "worksheet/WlOpenUi.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/FileDialog.h>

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
    return ok ? items.indexOf(chosen) : -1;
}

class PlainUi : public IWlOpenUi {
public:
    bool RunOpenDialog(CWnd* parent, const shr::GString& title, const shr::GString& initialName, bool,
                       shr::GString& path, bool& showOptions, bool& database) override
    {
        FormatCodeList readable;
        readable.Build(0);
        shr::GString filters, masks;
        readable.GetSortedFilterString(filters);
        readable.GetMaskString(masks);
        filters = u"All Data Files|" + masks + u"|" + filters + u"|";
        CFileDialog dialog(TRUE, nullptr, initialName.IsEmpty() ? nullptr : initialName.GetString(),
                           OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, filters, parent);
        dialog.m_ofn.lpstrTitle = title.GetString();
        if (dialog.DoModal() != IDOK) return false;
        path = dialog.GetPathName();
        showOptions = true;
        database = false;
        return !path.IsEmpty();
    }
    int ChooseFormat(CWnd* parent, const shr::GString& fileName, const FormatCodeList& formats) override
    {
        QStringList items;
        for (int i = 0; i < formats.Count(); ++i) {
            wks2::WKS_FILEFORMAT_INFO info;
            wks2::wksGetFileFormatInfo(formats.At(i), info);
            items << QString::fromUtf16(info.description.GetString());
        }
        return ChooseFrom(parent, "File Types", "Format of " + QString::fromUtf16(fileName.GetString()) + ":", items);
    }
    int PickSheet(const shr::GString& fileName, const std::vector<shr::GString>& names) override
    {
        QStringList items;
        for (const shr::GString& n : names) items << QString::fromUtf16(n.GetString());
        return ChooseFrom(nullptr, "Select Worksheet", "Sheet of " + QString::fromUtf16(fileName.GetString()) + ":", items);
    }
};

}  // namespace

IWlOpenUi* PlainOpenUi()
{
    static PlainUi ui;
    return &ui;
}

}  // namespace wkslib2
