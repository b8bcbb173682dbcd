// The section base's factory of the program's own row kinds.
#include "AttributeRows.h"

#include "doc/PropertyInspector.h"
#include "view/OptionTreeButtons.h"

#include <plotix_err/ErrorReporter.h>

#include <QString>

namespace {

// The inserted row as its class; a row of another class is an internal error.
template <class T>
T* CheckedDowncast(vtpi::COptionTreeItem* row)
{
    // A null row gives a null cast and trips the same check, so callers test the result of Place
    // or of the Add methods before they come here.
    T* downcasted = dynamic_cast<T*>(row);
    Passert(downcasted != nullptr);
    return downcasted;
}

// A new row of the kind (null for a kind the factory does not make).
vtpi::COptionTreeItem* MakeRow(int kind)
{
    // Kind 3 is the colour row and has no named constant here. The rows come back bare: the Add
    // methods below place them, create their windows and give them their values.
    switch (kind) {
    case 3: return new COptionTreeItemVTColor;
    case OT_ITEM_TEXTBTN: return new COptionTreeItemTextBtn;
    case OT_ITEM_LINEBTN: return new COptionTreeItemLineBtn;
    case OT_ITEM_FUNCBTN: return new COptionTreeItemFuncBtn;
    case OT_ITEM_EDITBTN: return new COptionTreeItemEditBtn;
    case OT_ITEM_LINEFILLBTN: return new COptionTreeItemLineFillBtn;
    case OT_ITEM_FILLBTN: return new COptionTreeItemFillBtn;
    case OT_ITEM_VTLINE: return new COptionTreeItemVTLine;
    case OT_ITEM_VTFILL: return new COptionTreeItemVTFill;
    case OT_ITEM_VTSYMBOL: return new COptionTreeItemVTSymbol;
    case OT_ITEM_COMBOBTN: return new COptionTreeItemComboBtn;
    default: return nullptr;
    }
}

// Kinds that AddItem builds by itself. Both Add methods test for them first, so they never reach
// MakeRow, which would return null for them.
bool IsTreeKind(int kind)
{
    return kind == vtpi::OT_ITEM_STATIC || kind == vtpi::OT_ITEM_CHECKBOX || kind == vtpi::OT_ITEM_COMBOBOX ||
           kind == vtpi::OT_ITEM_EDIT || kind == vtpi::OT_ITEM_MULTIEDIT;
}

}  // namespace

// Adds a row whose start value is given as text. The tree's own kinds, the function button and the
// edit button use the value; the combo button and the line, fill and symbol rows take none from
// here, and their callers fill them afterwards.
vtpi::COptionTreeItem* CPISection::AddCustomItem(int kind, UINT id, const CString& label, const CString& info,
                                                 const CString& value, vtpi::COptionTreeItem* parent, int position)
{
    if (IsTreeKind(kind)) {
        if (kind == vtpi::OT_ITEM_CHECKBOX || kind == vtpi::OT_ITEM_COMBOBOX) {
            // AddItem takes its start value through an untyped pointer, so what it points to must
            // suit the kind: an int for check boxes and combo boxes, the characters for the
            // others. "2" becomes 2, while a text that is no number becomes 0.
            const int number = QString::fromUtf16(value.GetString()).toInt();
            return AddItem(kind, id, label, info, &number, parent, position);
        }
        return AddItem(kind, id, label, info, value.GetString(), parent, position);
    }
    vtpi::COptionTreeItem* made = MakeRow(kind);
    // MakeRow can build the five kinds named here, but they belong to AddCustomValueItem, which
    // takes an int pointer instead of a text.
    if (!made || kind == 3 || kind == OT_ITEM_TEXTBTN || kind == OT_ITEM_LINEBTN || kind == OT_ITEM_LINEFILLBTN ||
        kind == OT_ITEM_FILLBTN) {
        delete made;
        Passert(!"Unknown type!");
    }
    // A null result is handed on to the caller before the switch, since CheckedDowncast would
    // treat it as an internal error.
    vtpi::COptionTreeItem* row = Place(made, id, label, info, parent, position);
    if (!row) return nullptr;
    switch (kind) {
    case OT_ITEM_FUNCBTN: CheckedDowncast<COptionTreeItemFuncBtn>(row)->CreateDlgBtnWindow(value, nullptr); break;
    case OT_ITEM_EDITBTN: {
        auto* edit = CheckedDowncast<COptionTreeItemEditBtn>(row);
        edit->CreateEditItem(0, 0);
        edit->SetWindowTextW(value);
        break;
    }
    case OT_ITEM_COMBOBTN:
        CheckedDowncast<COptionTreeItemComboBtn>(row)->CreateComboItem(0, vtpi::COptionTreeItemComboBox::kSorted, u"...");
        break;
    default: break;  // the attribute rows make their window when they are placed
    }
    return row;
}

// The counterpart of AddCustomItem for rows whose start value is an int. A kind it does not know,
// such as the function, edit or combo button, gives null without an internal error, so the caller
// has to test the result.
vtpi::COptionTreeItem* CPISection::AddCustomValueItem(int kind, UINT id, const CString& label, const CString& info,
                                                      int* value, vtpi::COptionTreeItem* parent, int position)
{
    if (IsTreeKind(kind)) return AddItem(kind, id, label, info, value, parent, position);
    // Each kind listed here has a case in MakeRow, so Place below is given a real row. A kind
    // added to this list needs a case there too.
    const bool known = kind == 3 || kind == OT_ITEM_TEXTBTN || kind == OT_ITEM_LINEBTN ||
                       kind == OT_ITEM_LINEFILLBTN || kind == OT_ITEM_FILLBTN || kind == OT_ITEM_VTLINE ||
                       kind == OT_ITEM_VTFILL || kind == OT_ITEM_VTSYMBOL;
    if (!known) return nullptr;
    vtpi::COptionTreeItem* row = Place(MakeRow(kind), id, label, info, parent, position);
    if (!row) return nullptr;
    switch (kind) {
    // The int holds a COLORREF, red in the lowest byte: 255 is pure red and 0xFF0000 pure blue.
    // Without a value the row starts as 0, black.
    case 3: CheckedDowncast<COptionTreeItemVTColor>(row)->SetColor(value ? static_cast<COLORREF>(*value) : 0); break;
    case OT_ITEM_LINEBTN: CheckedDowncast<COptionTreeItemLineBtn>(row)->CreateDlgBtnWindow(u"", value); break;
    case OT_ITEM_FILLBTN: CheckedDowncast<COptionTreeItemFillBtn>(row)->CreateDlgBtnWindow(u"", value); break;
    case OT_ITEM_LINEFILLBTN: CheckedDowncast<COptionTreeItemLineFillBtn>(row)->CreateDlgBtnWindow(u"", nullptr); break;
    // The text button and the line, fill and symbol rows get no value here. AddLineRows, for one,
    // calls SetLine on the row it gets back.
    default: break;
    }
    return row;
}

// A row that could not be placed comes back as null, while a row of another class is an internal
// error. The line, fill and symbol versions below work the same way, but pass no value because
// their attribute does not fit in an int.
COptionTreeItemVTColor* CPISection::AddColorItem(UINT id, const CString& label, const CString& info, int* color,
                                                 vtpi::COptionTreeItem* parent, int position)
{
    vtpi::COptionTreeItem* row = AddCustomValueItem(3, id, label, info, color, parent, position);
    return row ? CheckedDowncast<COptionTreeItemVTColor>(row) : nullptr;
}

COptionTreeItemVTLine* CPISection::AddLineItem(UINT id, const CString& label, const CString& info,
                                               vtpi::COptionTreeItem* parent, int position)
{
    vtpi::COptionTreeItem* row = AddCustomValueItem(OT_ITEM_VTLINE, id, label, info, nullptr, parent, position);
    return row ? CheckedDowncast<COptionTreeItemVTLine>(row) : nullptr;
}

COptionTreeItemVTFill* CPISection::AddFillItem(UINT id, const CString& label, const CString& info,
                                               vtpi::COptionTreeItem* parent, int position)
{
    vtpi::COptionTreeItem* row = AddCustomValueItem(OT_ITEM_VTFILL, id, label, info, nullptr, parent, position);
    return row ? CheckedDowncast<COptionTreeItemVTFill>(row) : nullptr;
}

COptionTreeItemVTSymbol* CPISection::AddSymbolItem(UINT id, const CString& label, const CString& info,
                                                   vtpi::COptionTreeItem* parent, int position)
{
    vtpi::COptionTreeItem* row = AddCustomValueItem(OT_ITEM_VTSYMBOL, id, label, info, nullptr, parent, position);
    return row ? CheckedDowncast<COptionTreeItemVTSymbol>(row) : nullptr;
}

// Goes through AddCustomItem because AddCustomValueItem refuses this kind. The three arguments are
// untyped, so their order and real types must match what the function casts them to.
COptionTreeItemFuncBtn* CPISection::AddFuncButtonItem(UINT id, const CString& label, const CString& info,
                                                      const CString& text, bool (*function)(void*, void*, void*),
                                                      void* a1, void* a2, void* a3)
{
    vtpi::COptionTreeItem* row = AddCustomItem(OT_ITEM_FUNCBTN, id, label, info, text);
    if (!row) return nullptr;
    auto* button = CheckedDowncast<COptionTreeItemFuncBtn>(row);
    button->SetCallback(function);
    button->SetArguments(a1, a2, a3);
    return button;
}
