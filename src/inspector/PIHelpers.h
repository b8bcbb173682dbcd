// Small accessors of the option tree's rows, as the sections read and
// write their values. Each does nothing (and leaves its output alone) when
// the row is of another class than the one it needs.
#pragma once

#include <commonlib/Color4b.h>
#include <mfc/CString.h>
#include <vtpi/OptionTree.h>
#include <winapi/wintypes.h>

class CPISection;

// The help line of the opacity rows.
constexpr const char16_t* kOpacityInfo = u"Set level of opacity (0=transparent)";

void PIGetComboText(vtpi::COptionTreeItem* row, CString& text);
// The selected entry's index (-1 without a selection).
void PIGetComboIndex(vtpi::COptionTreeItem* row, int& index);
void PISetComboIndex(vtpi::COptionTreeItem* row, int index);
void PIGetEditText(vtpi::COptionTreeItem* row, CString& text);
void PISetEditText(vtpi::COptionTreeItem* row, const CString& text);
void PISetEditDouble(vtpi::COptionTreeItem* row, double value);
// The edit's text as a number, checked by the section (MSG_INVALID_NUMBER, the
// old text back and the edit abandoned for a text that is no number).
void PIGetEditDouble(CPISection* section, vtpi::COptionTreeItem* row, double& value);
void PIGetSpinValue(vtpi::COptionTreeItem* row, double& value);
void PISetSpinValue(vtpi::COptionTreeItem* row, double value);
void PIGetCheck(vtpi::COptionTreeItem* row, int& checked);
void PIGetCheckBool(vtpi::COptionTreeItem* row, bool& checked);
void PISetCheck(vtpi::COptionTreeItem* row, bool checked);
// A colour row's COLORREF.
void PIGetColor(vtpi::COptionTreeItem* row, int& color);
void PISetColor(vtpi::COptionTreeItem* row, int color);
// The same with alpha 255 (the alpha is dropped when setting).
void PIGetColor4b(vtpi::COptionTreeItem* row, shr::Color4b& color);
void PISetColor4b(vtpi::COptionTreeItem* row, const shr::Color4b& color);
