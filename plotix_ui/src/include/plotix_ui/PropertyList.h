// The property grid of the coordinate-system dialogs: one shared format
// for double values, sorted drop-down lists on request, and enabling of
// whole branches.
#pragma once

#include <bcg/BCGPPropList.h>

namespace plotix_ui {

class CProperty : public CBCGPProp {
    DECLARE_DYNAMIC(CProperty)
public:
    CProperty(const CString& groupName, DWORD_PTR data = 0, bool isValueList = false);
    CProperty(const CString& name, const _variant_t& value, LPCTSTR description = nullptr, DWORD_PTR data = 0,
              LPCTSTR editMask = nullptr, LPCTSTR editTemplate = nullptr, LPCTSTR validChars = nullptr);

    void SetSortOptions(bool sort) { m_sortOptions = sort; }
    // The printf format of every double value shown ("%lf" until set).
    static void SetDoubleOutputFormat(const char16_t* format);
    static CString GetDoubleOutputFormat();

    CString FormatProperty() override;

protected:
    CComboBox* CreateCombo(CWnd* parent, CRect rect) override;

    bool m_sortOptions = false;
};

class CPropertyList : public CBCGPPropList {
    DECLARE_DYNAMIC(CPropertyList)
public:
    CPropertyList();
    ~CPropertyList() override;
    // Enables or disables every property at every depth.
    void Enable(bool enable);
    void RemoveAll();

protected:
    // The sub-items of property, depth first, then the property itself.
    void EnableAll(CBCGPProp* property, bool enable);
};

}  // namespace plotix_ui
