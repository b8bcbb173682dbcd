/*
 * Moves values between option-tree rows and plain variables. Each helper casts the row to the
 * control class it needs and does nothing when the row is null or of another class. Getters then
 * leave the caller's variable as it was, so it should hold a sensible value beforehand.
 */
#include "PIHelpers.h"

#include "AttributeRows.h"

#include "doc/PropertyInspector.h"

#include <plotix_err/ErrorReporter.h>

namespace {
template <class Row>
Row* As(vtpi::COptionTreeItem* row)
{
    return dynamic_cast<Row*>(row);
}
}  // namespace

void PIGetComboText(vtpi::COptionTreeItem* row, CString& text)
{
    if (auto* combo = As<vtpi::COptionTreeItemComboBox>(row)) combo->GetLBText(combo->GetCurSel(), text);
}

void PIGetComboIndex(vtpi::COptionTreeItem* row, int& index)
{
    // Passes GetCurSel on unchanged, so a caller must be ready for a negative index when nothing
    // is selected.
    if (auto* combo = As<vtpi::COptionTreeItemComboBox>(row)) index = combo->GetCurSel();
}

void PISetComboIndex(vtpi::COptionTreeItem* row, int index)
{
    if (auto* combo = As<vtpi::COptionTreeItemComboBox>(row)) combo->SetCurSel(index);
}

void PIGetEditText(vtpi::COptionTreeItem* row, CString& text)
{
    if (auto* edit = As<vtpi::COptionTreeItemEdit>(row)) text = edit->GetWindowText();
}

void PISetEditText(vtpi::COptionTreeItem* row, const CString& text)
{
    if (auto* edit = As<vtpi::COptionTreeItemEdit>(row)) edit->SetWindowTextW(text);
}

void PISetEditDouble(vtpi::COptionTreeItem* row, double value)
{
    // a spinner's text is its value's: it is set through PISetSpinValue
    auto* edit = As<vtpi::COptionTreeItemEdit>(row);
    if (edit && !As<vtpi::COptionTreeItemSpinner>(row)) edit->SetEditDouble(value);
}

// The section is required even if the row turns out to be no edit row. The text goes through its
// CheckNumber, and `value` is assigned only once that returns.
void PIGetEditDouble(CPISection* section, vtpi::COptionTreeItem* row, double& value)
{
    Passert(section != nullptr);
    auto* edit = As<vtpi::COptionTreeItemEdit>(row);
    if (!edit) return;
    value = section->CheckNumber(row, edit->GetWindowText(), false);
}

void PIGetSpinValue(vtpi::COptionTreeItem* row, double& value)
{
    if (auto* spin = As<vtpi::COptionTreeItemSpinner>(row)) value = spin->GetValue();
}

void PISetSpinValue(vtpi::COptionTreeItem* row, double value)
{
    if (auto* spin = As<vtpi::COptionTreeItemSpinner>(row)) spin->SetValue(value);
}

void PIGetCheck(vtpi::COptionTreeItem* row, int& checked)
{
    if (auto* check = As<vtpi::COptionTreeItemCheckBox>(row)) checked = check->GetCheck();
}

void PIGetCheckBool(vtpi::COptionTreeItem* row, bool& checked)
{
    // Any non-zero state becomes true, while PIGetCheck hands over the state's number itself.
    if (auto* check = As<vtpi::COptionTreeItemCheckBox>(row)) checked = check->GetCheck() != FALSE;
}

void PISetCheck(vtpi::COptionTreeItem* row, bool checked)
{
    if (auto* check = As<vtpi::COptionTreeItemCheckBox>(row)) check->SetCheck(checked ? TRUE : FALSE);
}

void PIGetColor(vtpi::COptionTreeItem* row, int& color)
{
    // The int carries the COLORREF's bits; PISetColor casts them back.
    if (auto* c = As<COptionTreeItemVTColor>(row)) color = static_cast<int>(c->GetColor());
}

void PISetColor(vtpi::COptionTreeItem* row, int color)
{
    if (auto* c = As<COptionTreeItemVTColor>(row)) c->SetColor(static_cast<COLORREF>(color));
}

void PIGetColor4b(vtpi::COptionTreeItem* row, shr::Color4b& color)
{
    // A COLORREF has no alpha, so the result is fully opaque. PISetColor4b drops alpha as well: a
    // colour with alpha 128 that is set and read back returns with 255.
    if (auto* c = As<COptionTreeItemVTColor>(row)) color = shr::Color4b(c->GetColor(), 255);
}

void PISetColor4b(vtpi::COptionTreeItem* row, const shr::Color4b& color)
{
    if (auto* c = As<COptionTreeItemVTColor>(row)) c->SetColor(RGB(color.r, color.g, color.b));
}
