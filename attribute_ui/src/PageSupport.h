// What the library's property pages and attribute dialogs share: their
// templates, lists, the end-style controls and the line sample. Internal to
// PlvComLib4u.
#pragma once

#include <plvc/FillData.h>
#include <plvc/LineData.h>

#include <mfcwnd/Dialog.h>
#include <mfcwnd/UpDown.h>

class QComboBox;

namespace plvc {

class CPatternButton;

// The style of the pages' spin buttons beside their number fields.
inline constexpr DWORD kSpin = UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS;

// The registered template of that id, or ours when there is none.
const DlgTemplate& PageTemplate(int id, const DlgTemplate& ours);
// The drop-down list of a dialog item, or null.
QComboBox* ComboOf(const CWnd* dialog, int id);

// The start and end lists filled with the caps and set to the line's; or,
// without end styles, the end-style controls hidden and disabled.
void InitEndStyleControls(CWnd* page, const CLineData& line, bool endStyles);
// The cap chosen in a list (none when nothing is chosen).
LineCapStyle CapOfList(CWnd* page, int listId);
// The style of the line-style button applied to the line.
void SetLineStyle(CLineData& line, int style);
// The width field read (in page units) into the line when it holds 0 to
// 500 mils other than the line's; true when the width changed.
bool ReadLineWidth(CWnd* page, int fieldId, CLineData& line);

// The pattern manager's entry (none when out of range) becomes the fill's
// pattern, which drops a gradient.
void SetFillPattern(CFillData& fill, int pattern);
// A foreground colour; a fill without pattern becomes solid through the
// pattern button, which tells the page.
void SetFillForeground(CFillData& fill, shr::Color4b colour, CPatternButton& patternButton);
// The scale field read into the fill when it holds 0.1 to 10 other than
// the fill's scale; true when the scale changed.
bool ReadFillScale(CWnd* page, int fieldId, CFillData& fill);
// The cover mode the radio buttons show: tiling when its button is on.
void SetFillCover(CWnd* page, int tilingId, CFillData& fill);

// The line across the sample item, clipped to it less a pixel all round.
void DrawLineSample(LPDRAWITEMSTRUCT drawItem, const CLineData& line);

}  // namespace plvc
