/*
 * Moves values between the controls of line and fill pages and the CLineData or CFillData behind
 * them. The width and scale readers take a field only when it can be read, lies in range and
 * differs from the stored value, so true means the data has changed and false covers both bad
 * input and no change. The list helpers go through ComboOf, whose null answer stands for a missing
 * dialog, a missing item or a widget that is not a drop-down list.
 */
#include "PageSupport.h"

#include "DialogFields.h"

#include <plvc/DrawGC.h>
#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <plvc/LinePropPage.h>
#include <plvc/PatternManager.h>
#include <plvc/PatternPicker.h>

#include <mfcwnd/DialogProc.h>

#include <QComboBox>
#include <QPainter>

namespace plvc {

const DlgTemplate& PageTemplate(int id, const DlgTemplate& ours)
{
    // A negative id skips the lookup, since the cast would turn -1 into 4294967295. The answer can
    // be the reference passed in, so ours has to outlive its use.
    if (id < 0) return ours;
    const DlgTemplate* found = AfxFindDialogTemplate(static_cast<UINT>(id));
    return found ? *found : ours;
}

QComboBox* ComboOf(const CWnd* dialog, int id)
{
    CWnd* item = dialog ? dialog->GetDlgItem(id) : nullptr;
    return item ? qobject_cast<QComboBox*>(item->GetWidget()) : nullptr;
}


void InitEndStyleControls(CWnd* page, const CLineData& line, bool endStyles)
{
    auto* start = ComboOf(page, IDC_START_CAP);
    auto* end = ComboOf(page, IDC_END_CAP);
    if (endStyles) {
        // The lists are filled before an index is set, because an empty QComboBox has no entry to
        // select.
        AddLineCapTypes(start);
        AddLineCapTypes(end);
        if (start) start->setCurrentIndex(line.GetStartCap());
        if (end) end->setCurrentIndex(line.GetEndCap());
        return;
    }
    for (int id : {IDC_START_CAP, IDC_END_CAP, IDC_ENDS_GROUP, IDC_END_LABEL, IDC_SCALE_LABEL, IDC_START_LABEL,
                   IDC_END_SCALE, IDC_END_SCALE_SPIN})
        if (CWnd* item = page->GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    EnableDlgItems(page, IDC_ENDS_GROUP, IDC_END_CAP, FALSE);
}

LineCapStyle CapOfList(CWnd* page, int listId)
{
    const QComboBox* list = ComboOf(page, listId);
    const int index = list ? list->currentIndex() : 0;
    // QComboBox reports -1 when nothing is chosen; that and an index past the last cap both become
    // 0.
    return static_cast<LineCapStyle>(index >= 0 && index <= LineCapTwoStickHead ? index : 0);
}

void SetLineStyle(CLineData& line, int style) { line.SetLineData(style, LineItemOfStyle(style)); }

bool ReadLineWidth(CWnd* page, int fieldId, CLineData& line)
{
    std::int32_t mils = 0;
    if (!GetDlgItemLength(page, fieldId, mils) || mils < 0 || mils > 500) return false;
    if (mils == static_cast<std::int32_t>(line.GetWidth())) return false;
    line.SetWidth(mils);
    return true;
}

void SetFillPattern(CFillData& fill, int pattern)
{
    CPatternManager* manager = GetPatternManager();
    fill.SetPatternData(manager ? manager->GetPatternData(pattern) : nullptr);
}

void SetFillForeground(CFillData& fill, shr::Color4b colour, CPatternButton& patternButton)
{
    fill.SetForegroundColor(colour);
    // Pattern 1 is the stock entry Solid. SetPattern sends BN_VALUECHANGED, so the colour is
    // stored first and a handler of that message already finds it.
    if (fill.GetStyle() == vtd::BS_Null) patternButton.SetPattern(1, true);
}

bool ReadFillScale(CWnd* page, int fieldId, CFillData& fill)
{
    double value = 0;
    if (!ReadDlgItemDouble(page, fieldId, value) || value < 0.1 || value > 10.0) return false;
    // Compared as float, the precision that gets stored: 0.1 as a double differs from 0.1f and
    // would count as a change at each reading.
    if (static_cast<float>(value) == fill.GetScale()) return false;
    fill.SetScale(static_cast<float>(value));
    return true;
}

void SetFillCover(CWnd* page, int tilingId, CFillData& fill)
{
    const bool tiling = IsDlgButtonChecked(page->GetSafeHwnd(), tilingId) == BST_CHECKED;
    fill.SetCoverMode(tiling ? vtd::WM_Tile : vtd::WM_Stretch);
}

void DrawLineSample(LPDRAWITEMSTRUCT drawItem, const CLineData& line)
{
    QPainter* p = PainterOf(drawItem->hDC);
    if (!p) return;
    const RECT& r = drawItem->rcItem;
    p->save();
    // An item from 0 to 100 is clipped to 98 pixels starting at 1. The save and restore around it
    // keep this clip out of later drawing with the same painter.
    p->setClipRect(QRect(r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2));
    DrawSampleLine(p, drawItem->rcItem, line, false);
    p->restore();
}

}  // namespace plvc
