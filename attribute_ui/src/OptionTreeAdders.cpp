// The typed row adders of the option tree's sections: each adds a row of
// its kind through the section and answers it as its class, null when the
// section did not add it. The program's property sections link them from
// this library.
#include <vtpi/OptionTree.h>

namespace vtpi {

// The item type passed to AddItem and the class in the cast have to match. dynamic_cast answers
// null when AddItem gave null, but also when the row is of another class, so a mismatched pair
// could add a row and still answer null.
COptionTreeItemStatic* CPISection::AddStaticItem(UINT id, const CString& label, const CString& info, const void* value,
                                                 COptionTreeItem* parent, int flags)
{
    return dynamic_cast<COptionTreeItemStatic*>(AddItem(OT_ITEM_STATIC, id, label, info, value, parent, flags));
}

// The value travels as an untyped pointer, so the compiler cannot check what it points to; the
// caller has to match it to the kind of row.
COptionTreeItemCheckBox* CPISection::AddCheckboxItem(UINT id, const CString& label, const CString& info,
                                                     const void* value, COptionTreeItem* parent, int flags)
{
    return dynamic_cast<COptionTreeItemCheckBox*>(AddItem(OT_ITEM_CHECKBOX, id, label, info, value, parent, flags));
}

COptionTreeItemComboBox* CPISection::AddComboBoxItem(UINT id, const CString& label, const CString& info,
                                                     const void* value, COptionTreeItem* parent, int flags)
{
    return dynamic_cast<COptionTreeItemComboBox*>(AddItem(OT_ITEM_COMBOBOX, id, label, info, value, parent, flags));
}

COptionTreeItemEdit* CPISection::AddEditItem(UINT id, const CString& label, const CString& info, const void* value,
                                             COptionTreeItem* parent, int flags)
{
    return dynamic_cast<COptionTreeItemEdit*>(AddItem(OT_ITEM_EDIT, id, label, info, value, parent, flags));
}

COptionTreeItemButton* CPISection::AddButtonItem(UINT id, const CString& label, const CString& info, const void* value,
                                                 COptionTreeItem* parent, int flags)
{
    return dynamic_cast<COptionTreeItemButton*>(AddItem(OT_ITEM_BUTTON, id, label, info, value, parent, flags));
}

// Answers the same class as AddEditItem. Only the item type handed to AddItem differs, so the
// returned pointer's type does not tell the two kinds of row apart.
COptionTreeItemEdit* CPISection::AddMultiEditItem(UINT id, const CString& label, const CString& info, const void* value,
                                                  COptionTreeItem* parent, int flags)
{
    return dynamic_cast<COptionTreeItemEdit*>(AddItem(OT_ITEM_MULTIEDIT, id, label, info, value, parent, flags));
}

// Number rows take their value as a double instead of a pointer and go through AddSpinItemImpl.
// The literal true after the value is the only difference from AddSpinItemNoWrap.
COptionTreeItemSpinner* CPISection::AddSpinItem(UINT id, const CString& label, const CString& info, double value,
                                                double minimum, double maximum, double increment,
                                                const char16_t* format, COptionTreeItem* parent, int flags)
{
    return AddSpinItemImpl(id, label, info, value, true, minimum, maximum, increment, format, parent, flags);
}

// Value, minimum, maximum and increment are neighbouring doubles, so swapped arguments compile
// without a message; keep the order the same here, in AddSpinItem and in the call below.
COptionTreeItemSpinner* CPISection::AddSpinItemNoWrap(UINT id, const CString& label, const CString& info, double value,
                                                      double minimum, double maximum, double increment,
                                                      const char16_t* format, COptionTreeItem* parent, int flags)
{
    return AddSpinItemImpl(id, label, info, value, false, minimum, maximum, increment, format, parent, flags);
}

// Takes a bool where AddSpinItem takes the format string. A pointer converts to bool silently, so
// a format passed here by mistake compiles and arrives as true.
COptionTreeItemSpinner* CPISection::AddPageSpinItem(UINT id, const CString& label, const CString& info, double value,
                                                    double minimum, double maximum, double increment, bool flag,
                                                    COptionTreeItem* parent, int flags)
{
    return AddPageSpinItemImpl(id, label, info, value, true, minimum, maximum, increment, flag, parent, flags);
}

// Differs from AddPageSpinItem only in the false after the value; a parameter added to one of the
// pair belongs in the other too.
COptionTreeItemSpinner* CPISection::AddPageSpinItemNoWrap(UINT id, const CString& label, const CString& info,
                                                          double value, double minimum, double maximum,
                                                          double increment, bool flag, COptionTreeItem* parent,
                                                          int flags)
{
    return AddPageSpinItemImpl(id, label, info, value, false, minimum, maximum, increment, flag, parent, flags);
}

}  // namespace vtpi
