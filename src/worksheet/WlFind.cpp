// Find and replace in the worksheet.
#include "worksheet/WlFind.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WksView.h"
#include "worksheet/WlDialog.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WaitCursor.h>

#include <QBoxLayout>
#include <QPushButton>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

namespace wkslib2 {

namespace {

// Passed with the line number to ThrowInternal when a scope or control id has no case here.
constexpr const char16_t* kFindSource = u"find";

// Case-blind searches lower both sides with this and compare the copies; the caller's string is
// left as it was.
shr::GString Lowered(const shr::GString& s)
{
    shr::GString l = s;
    l.MakeLower();
    return l;
}

// The document can hold views of other kinds; the cast drops them. The order is the document's,
// and FindReplace takes the first entry when it is given no view.
std::vector<CWksView*> WksViews(CWksDoc* document)
{
    std::vector<CWksView*> views;
    for (CView* v : document->GetViews())
        if (auto* w = dynamic_cast<CWksView*>(v)) views.push_back(w);
    return views;
}

// Moves a start one cell on in the scope's direction.
void StepStart(int scope, bool byRow, int& row, int& column)
{
    // The step may leave the used area on purpose: Scan copes with a start beyond the last row or
    // column. Walking by row from (2,4) gives (2,5) even when 4 is the last used column.
    if (scope == 0)
        ++row;
    else if (scope == 1)
        ++column;
    else if (byRow)
        ++column;
    else
        ++row;
}

// The start of the scope's column, row or area.
void RewindStart(int scope, int& row, int& column)
{
    // Scopes 0 and 1 keep the other coordinate, because it names the column or row being searched.
    // Zero may lie before the used area; Scan raises it to the first used cell.
    if (scope == 0) {
        row = 0;
    } else if (scope == 1) {
        column = 0;
    } else {
        row = 0;
        column = 0;
    }
}

// One search over the cells.
struct Search {
    // Holds what stays the same from cell to cell. Only found changes: Scan clears it, Cell sets
    // it, and Cell also uses it to recognise the first hit.
    CWksDoc* document;
    std::vector<shr::GString> targets;
    shr::GString replacement;
    unsigned short options;
    bool singleEmptyTarget;
    bool found = false;

    // Tests one cell and, on a match, rewrites it if asked and then moves the active cell of every
    // view there. The result tells only whether the cell matched.
    bool Cell(int row, int column, bool replace)
    {
        // The comparison uses the text as displayed, so a number is found by its formatted digits
        // and not by its stored value.
        const shr::GString text = document->GetFormattedCellText(row, column);
        // An empty find text matches an empty cell whatever the method, without relying on how a
        // search for an empty string turns out.
        const bool match = (singleEmptyTarget && text.IsEmpty()) || TargetMatch(text, targets, options);
        if (!match) return false;
        HWKS window = document->GetWorksheetWindow();
        if (replace) {
            // For a replacement FindTargets returns the whole find text as its one entry, so the
            // front is the complete phrase.
            const shr::GString target = targets.empty() ? shr::GString() : targets.front();
            const shr::GString content = ReplaceInText(text, target, replacement, options);
            // Text that reads as a number is stored as a number, so replacing "2" by "3" in "12"
            // leaves a numeric cell of 13 rather than the text "13".
            if (IsNumberText(content))
                wks2::wksSetCell(window, row, column, std::strtod(content.ToUtf8().c_str(), nullptr));
            else
                wks2::wksSetCell(window, row, column, content);
        }
        // With Find All each hit is added to the selection and the active cell ends on the last
        // one, but only the first hit is brought into view. That is why found is set after the
        // loop: every view must still see it false for the first hit.
        for (CWksView* view : WksViews(document)) {
            HWKS w = view->GetWorksheetWindow();
            if (!replace) wks2::wksAddSelection(w, row, column, row, column);
            wks2::wksSetActiveCell(w, row, column);
            if (!found) wks2::wksShowActiveCell(w);
        }
        found = true;
        return true;
    }

    // Walks the scope from the start to the end of the limits, without wrapping. A single search
    // stops at the first match; with FIND_ALL the walk goes to the end and the result is whether
    // anything matched.
    bool Scan(int scope, bool byRow, const WlRange& limits, int startRow, int startColumn, bool replace)
    {
        CWaitCursor wait;
        found = false;
        const bool all = (options & FIND_ALL) != 0;
        // True means "stop here", not "matched": with FIND_ALL it is false even for a match, and
        // found carries the outcome.
        auto step = [&](int r, int c) { return Cell(r, c, replace) && !all; };
        switch (scope) {
        case 0:
            // The column stays at startColumn, while the row is raised to the first used one. A
            // start past the last row gives no pass and so no match.
            for (int r = std::max(startRow, limits.firstRow); r <= limits.lastRow; ++r)
                if (step(r, startColumn)) return true;
            return found;
        case 1:
            for (int c = std::max(startColumn, limits.firstColumn); c <= limits.lastColumn; ++c)
                if (step(startRow, c)) return true;
            return found;
        case 2: {
            // by row the walk goes along the columns of each row, by column the other way
            const int o1 = byRow ? limits.firstRow : limits.firstColumn, o2 = byRow ? limits.lastRow : limits.lastColumn;
            // The o values bound the outer loop and the i values the inner one, so one pair of
            // loops serves both search orders.
            const int i1 = byRow ? limits.firstColumn : limits.firstRow, i2 = byRow ? limits.lastColumn : limits.lastRow;
            const int outer = byRow ? startRow : startColumn, inner = byRow ? startColumn : startRow;
            // A start outside the used area falls back to the first line, or to the first cell in
            // the line.
            int a0 = outer >= o1 && outer <= o2 ? outer : o1;
            int b0 = inner >= i1 && inner <= i2 ? inner : i1;
            // A start past the end of its line means the line is done. With used columns 0 to 4, a
            // by-row start of (2,5) becomes a0 = 3, b0 = 0, so the walk goes on at (3,0).
            if (inner > i2) {
                ++a0;
                b0 = i1;
            }
            // Only the first line begins at b0; the later ones begin at i1, or the cells before
            // the start column would be skipped in every line.
            for (int a = a0; a <= o2; ++a)
                for (int b = a == a0 ? b0 : i1; b <= i2; ++b)
                    if (byRow ? step(a, b) : step(b, a)) return true;
            return found;
        }
        default:
            ThrowInternal(kFindSource, __LINE__);
        }
    }
};

// Callers search only when this returns true; otherwise they leave without calling FindReplace.
bool UsedLimits(CWksDoc* document, WlRange& limits)
{
    return document->GetUsedLimits(limits.firstRow, limits.firstColumn, limits.lastRow, limits.lastColumn);
}

}  // namespace

// One object for the whole process, made at the first call. The sheet's closing writes to it and
// Find Next reads it, so the reference must not be replaced by a copy.
FindState& FindRemembered()
{
    static FindState state;
    return state;
}

// ---- matching ----

bool WildcardMatch(const shr::GString& pattern, const shr::GString& text, bool exact, bool matchCase)
{
    // The pattern is eaten from the front while c marks how much of the text is used up. Lowering
    // both sides once here lets the rest compare plainly.
    std::u16string p = matchCase ? pattern.str() : Lowered(pattern).str();
    const std::u16string t = matchCase ? text.str() : Lowered(text).str();
    const std::size_t n = t.size();
    std::size_t c = 0;
    // Each question mark uses up one character without looking at the text, so c can pass the end;
    // the callers check that afterwards.
    auto dropQuestions = [&] {
        while (!p.empty() && p.front() == u'?') {
            p.erase(0, 1);
            ++c;
        }
    };
    auto dropStars = [&] {
        bool star = false;
        while (!p.empty() && p.front() == u'*') {
            p.erase(0, 1);
            star = true;
        }
        return star;
    };
    // The literal run up to the next wildcard. It is empty when the pattern is used up or begins
    // with a wildcard, and an empty run matches at c.
    auto segment = [&] { return p.substr(0, std::min(p.find_first_of(u"?*"), p.size())); };
    if (exact) {
        // Pattern "a?c*" on "abcde": "a" moves c to 1, the question mark to 2, "c" to 3, and the
        // closing star accepts the remaining "de". Without a star, the text must be used up
        // exactly when the pattern is.
        for (;;) {
            if (p.empty()) return c == n;
            dropQuestions();
            const bool star = dropStars();
            // Question marks may have run past the text, and compare throws when its position is
            // beyond the end, so this test must come first.
            if (c > n) return false;
            if (p.empty() && c == n) return true;
            const std::u16string seg = segment();
            if (star) {
                if (p.empty()) return true;
                const std::size_t at = t.find(seg, c);
                if (at == std::u16string::npos) return false;
                c = at + seg.size();
            } else {
                if (t.compare(c, seg.size(), seg) != 0) return false;
                c += seg.size();
            }
            p.erase(0, seg.size());
        }
    }
    if (p.empty()) return true;
    // Here the pattern needs to cover only a part of the text. "b?d" on "abcde" finds "b" at 1,
    // skips "c", meets "d" at 3 and succeeds with "e" left over.
    for (bool first = true;; first = false) {
        if (!first) dropQuestions();
        const bool star = dropStars();
        if (c > n) return false;
        if (p.empty()) return true;
        const std::u16string seg = segment();
        // The first run may start anywhere in the text, as if a star stood before it; later runs
        // must follow directly unless a star precedes them.
        if (first || star) {
            const std::size_t at = t.find(seg, c);
            if (at == std::u16string::npos) return false;
            c = at + seg.size();
        } else {
            if (c + seg.size() > n || t.compare(c, seg.size(), seg) != 0) return false;
            c += seg.size();
        }
        p.erase(0, seg.size());
        if (p.empty()) return true;
    }
}

// The method decides how targets combine: exact is settled by the first target alone, any word by
// the first hit, and phrase or all words by the first miss. For "red" and "car" on the text "red
// bike", any word gives true and all words gives false.
bool TargetMatch(const shr::GString& text, const std::vector<shr::GString>& targets, unsigned short options)
{
    const bool matchCase = (options & FIND_MATCH_CASE) != 0;
    for (const shr::GString& target : targets) {
        if (target.FindOneOf(u"?*") >= 0) {
            const bool ok = WildcardMatch(target, text, (options & FIND_EXACT) != 0, matchCase);
            if (options & FIND_EXACT) return ok;
            if (options & FIND_ANY_WORD) {
                if (ok) return true;
                continue;
            }
            if (!ok) return false;
            continue;
        }
        if (options & FIND_EXACT) return matchCase ? text == target : text.CompareNoCase(target) == 0;
        const bool occurs = matchCase ? text.Find(target) >= 0 : Lowered(text).Find(Lowered(target)) >= 0;
        if (options & FIND_ANY_WORD) {
            if (occurs) return true;
        } else if (!occurs) {
            return false;
        }
    }
    // With any word, leaving the loop means that no target occurred; with the other methods it
    // means that none was missing.
    if (options & FIND_ANY_WORD) return false;
    // A word search made only of blanks yields no targets. Without this test it would match every
    // cell.
    return !targets.empty();
}

// Only the two word methods split the text at blanks and tabs. A replacement keeps it whole, since
// ReplaceInText takes a single target.
std::vector<shr::GString> FindTargets(const shr::GString& findText, unsigned short options, bool replace)
{
    if (replace || !(options & (FIND_ALL_WORDS | FIND_ANY_WORD))) return {findText};
    std::vector<shr::GString> words;
    int start = 0;
    for (;;) {
        const shr::GString word = findText.Tokenize(u" \t", start);
        // Tokenize sets start negative when the text is used up, so the word returned then is not
        // a real one.
        if (start < 0) break;
        if (!word.IsEmpty()) words.push_back(word);
    }
    return words;
}

shr::GString ReplaceInText(const shr::GString& text, const shr::GString& target, const shr::GString& replacement,
                           unsigned short options)
{
    // Every method but phrase replaces the entire content of the cell, not just the matching part.
    if (!(options & FIND_PHRASE)) return replacement;
    // an empty target has no occurrence to replace: an empty cell takes the replacement
    if (target.IsEmpty()) return text.IsEmpty() ? replacement : text;
    shr::GString result = text;
    if (options & FIND_MATCH_CASE) {
        result.Replace(target, replacement);
        return result;
    }
    const shr::GString lowTarget = Lowered(target);
    int position = 0;
    for (;;) {
        const int at = Lowered(result).Find(lowTarget, position);
        if (at < 0) break;
        result = result.Left(at) + replacement + result.Mid(at + target.GetLength());
        // The search goes on behind the inserted text, or a replacement containing the target
        // would never end. Replacing "a" by "aa" in "bab" gives "baab" with position 3, and the
        // search stops there.
        position = at + replacement.GetLength();
    }
    return result;
}

// ---- history ----

void UpdateFindHistory(std::vector<shr::GString>& list, const shr::GString& text)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const shr::GString& e) { return e.CompareNoCase(text) == 0; });
    // The index is taken before the erase, which makes the iterator invalid. With A, B, C and the
    // text "c" it is 2: C is removed and "c" goes in front, giving c, A, B. At index 0 the list
    // stays as it is, old spelling included.
    const long at = it == list.end() ? -1 : it - list.begin();
    if (at > 0) list.erase(it);
    if (at != 0 && !text.IsEmpty()) list.insert(list.begin(), text);
}

std::vector<shr::GString> LoadFindHistory(const shr::GString& section)
{
    std::vector<shr::GString> list;
    // A missing value reads as empty and is passed over, so gaps in the numbering close up in the
    // list.
    for (int i = 0; i < 15; ++i) {
        shr::GString name;
        name.Format(u"Val%d", i);
        const shr::GString value = wlRegGetString(section, name, u"");
        if (!value.IsEmpty()) list.push_back(value);
    }
    return list;
}

void SaveFindHistory(const shr::GString& section, const std::vector<shr::GString>& list)
{
    // Only the 15 newest entries are kept, since the list has the latest first. Values beyond the
    // count are left untouched in the registry.
    const int count = std::min(static_cast<int>(list.size()), 15);
    for (int i = 0; i < count; ++i) {
        shr::GString name;
        name.Format(u"Val%d", i);
        wlRegSetString(section, name, list[static_cast<std::size_t>(i)].GetString());
    }
}

// ---- the search ----

bool CWksDoc::FindReplace(CWksView* view, const shr::GString& findText, const shr::GString& replacement,
                          unsigned short options, int scope, bool replace, bool byRow, const WlRange& limits, int startRow,
                          int startColumn, bool startGiven)
{
    // The rest of the search expects a method bit; with none set, the whole cell has to match.
    if (!(options & kFindMethods)) options |= FIND_EXACT;
    Search search{this, FindTargets(findText, options, replace), replacement, options, false};
    search.singleEmptyTarget = search.targets.size() == 1 && search.targets.front().IsEmpty();
    const bool all = (options & FIND_ALL) != 0;
    if (replace) BeginUndoById(m_hWorksheet, IDS_UNDO_REPLACE);
    // Without a view the document's first worksheet view supplies the active cell.
    if (!view) {
        const std::vector<CWksView*> views = WksViews(this);
        view = views.empty() ? nullptr : views.front();
    }
    int row = startRow, column = startColumn;
    // The start depends on the action: all goes back to the beginning of the scope, Find Next
    // steps off the active cell so that it is not found again at once, and a single replacement
    // stays on it.
    if (!startGiven && view && view->GetActiveCell(row, column)) {
        if (all)
            RewindStart(scope, row, column);
        else if (!replace)
            StepStart(scope, byRow, row, column);
    } else {
        // A given start, or a view that has no active cell, uses the caller's values, whatever the
        // query left in row and column.
        row = startRow;
        column = startColumn;
    }
    const int originRow = row, originColumn = column;
    // This has to come before the scan, which adds its hits to the selection.
    if (options & FIND_DESELECT_FIRST)
        for (CWksView* v : WksViews(this)) v->ClearSelections();
    bool replacedAtStart = false;
    bool scanReplace = replace;
    // A single replacement changes the active cell if it matches, then only looks for the next
    // match. With scanReplace off that match is selected but not changed until the user asks
    // again.
    if (replace && !all) {
        replacedAtStart = search.Cell(row, column, true);
        StepStart(scope, byRow, row, column);
        scanReplace = false;
    }
    bool found = search.Scan(scope, byRow, limits, row, column, scanReplace);
    // A single search that reached the end starts over from the beginning of the scope. This
    // second pass runs to the end of the limits, so it can come back to the very cell it set out
    // from.
    if (!found && !all) {
        RewindStart(scope, row, column);
        found = search.Scan(scope, byRow, limits, row, column, scanReplace);
    }
    // The message is left out when the active cell was replaced, and also for callers that give
    // their own start, who have the return value.
    if (!found && !replacedAtStart && !startGiven)
        wlMessageBox(wlGetOwnerWindow(), u"The data you are searching for cannot be found.", Wl().applicationName, MB_OK, 0);
    // Closes the undo step begun above; no return may be placed between the two.
    if (replace) wks2::wksEndUndo(m_hWorksheet, found || replacedAtStart);
    if (found) {
        // The record points to the caller's strings and limits instead of copying them, so a
        // receiver can use it only during the notification.
        WlFoundRecord record{options, scope, findText.GetString(), replacement.GetString(), originRow, originColumn,
                             &limits,  byRow, scanReplace};
        wlNotify(m_hWorksheet, WLN_FOUND, &record);
    }
    return found;
}

void wlFindReplace(CWksDoc* document, CWksView* view, bool next, bool replace)
{
    if (!document) return;
    FindState& state = FindRemembered();
    // Find Next repeats the remembered search without the sheet. With nothing remembered it falls
    // through and opens the sheet at the Find page.
    if (next && !state.findText.IsEmpty()) {
        WlRange limits{};
        if (!UsedLimits(document, limits)) return;
        document->FindReplace(view, state.findText, {}, state.options, state.scope, false, state.byRow, limits, 0, 0, false);
        return;
    }
    CFindReplaceDlg sheet(replace ? 1 : 0);
    // The fields must be filled before DoModal, because the pages load their controls from them
    // when they become active.
    sheet.m_options = state.options;
    sheet.m_scope = state.scope;
    sheet.m_findText = state.findText;
    sheet.m_byRow = state.byRow;
    sheet.m_pDocument = document;
    sheet.m_pView = view;
    const shr::GString name = shr::GString(u"Wkslib ") + (replace ? u"Replace" : u"Find") + u" dialog";
    INT_PTR result = 0;
    {
        shr::ScopedLogMessage scope(name);
        result = sheet.DoModal();
        shr::g_Logger.SendVA(shr::LOG_DETAIL, u"%s (returned %lld)", name.GetString(), static_cast<long long>(result));
    }
    // 1 is the code OnCloseSheet ends with. The remembered search changes only here, not while the
    // sheet is open.
    if (result == 1) {
        state.options = sheet.m_options;
        state.findText = sheet.m_findText;
        state.scope = sheet.m_scope;
        state.byRow = sheet.m_byRow;
    }
}

// ---- the sheet ----

namespace {

// The "In" box: the scope of the search.
constexpr int IDC_FIND_SCOPE = 104;

// Both pages use this template, and the Find page hides the replacement controls. The labels 113
// and 105 have ids of their own because the code shows and hides them.
const DlgTemplate& PageTemplate()
{
    static const DlgTemplate t{19174,
                               u"Find",
                               235,
                               109,
                               u"MS Sans Serif",
                               8,
                               {{-1, DlgItemKind::Text, u"Fin&d", 7, 9, 50, 8},
                                {101, DlgItemKind::ComboBox, u"", 60, 7, 168, 60, CBS_DROPDOWN},
                                {113, DlgItemKind::Text, u"&Replace with", 7, 26, 50, 8},
                                {114, DlgItemKind::ComboBox, u"", 60, 24, 168, 60, CBS_DROPDOWN},
                                {-1, DlgItemKind::Text, u"&In", 7, 43, 50, 8},
                                {IDC_FIND_SCOPE, DlgItemKind::ComboBox, u"", 60, 41, 168, 60, CBS_DROPDOWNLIST},
                                {105, DlgItemKind::Text, u"&Search order", 7, 60, 50, 8},
                                {106, DlgItemKind::ComboBox, u"", 60, 58, 80, 40, CBS_DROPDOWNLIST},
                                {102, DlgItemKind::CheckBox, u"Match &case", 150, 58, 78, 10},
                                {112, DlgItemKind::CheckBox, u"Deselect all &first", 150, 72, 78, 10},
                                {-1, DlgItemKind::Text, u"Met&hod", 7, 77, 50, 8},
                                {109, DlgItemKind::ComboBox, u"", 7, 88, 140, 60, CBS_DROPDOWNLIST}}};
    return t;
}

// The position in this array is the method's index in the combo box, which LoadExchange and
// SaveExchange translate to option bits. The Replace page offers just the first two, so these must
// stay in front.
const char16_t* const kMethodTexts[] = {u"Cell matches target exactly", u"Cell contains target phrase",
                                        u"Cell contains all of the target words", u"Cell contains any of the target words"};

// Selecting the first entry puts the latest text in the edit box. This is also how a text moves
// from one page to the other: leaving a page saves it on top, and entering the next reads it back.
void FillHistory(CComboBox& combo, const shr::GString& section)
{
    combo.ResetContent();
    for (const shr::GString& entry : LoadFindHistory(section)) combo.AddString(entry);
    combo.SetCurSel(0);
}

// The combo's list updated with its text, saved, and shown again.
void KeepHistory(CComboBox& combo, const shr::GString& text, const shr::GString& section)
{
    // The list is rebuilt from the combo box, which LoadExchange filled from the registry, so no
    // second read is needed.
    std::vector<shr::GString> list;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString entry;
        combo.GetLBText(i, entry);
        list.push_back(entry);
    }
    UpdateFindHistory(list, text);
    SaveFindHistory(section, list);
    combo.ResetContent();
    for (const shr::GString& entry : list) combo.AddString(entry);
    // Emptying the combo box also clears its edit field, so the typed text is put back.
    combo.SetWindowText(text);
}

}  // namespace

IMPLEMENT_DYNAMIC(CFindReplacePage, CPropertyPage)
BEGIN_MESSAGE_MAP(CFindReplacePage, CPropertyPage)
ON_CBN_SELCHANGE(IDC_FIND_SCOPE, OnScopeChange)
END_MESSAGE_MAP()

CFindReplacePage::CFindReplacePage(CFindReplaceDlg* sheet, int index)
    : CPropertyPage(PageTemplate()), m_sheet(sheet), m_index(index)
{
    // The Find page keeps the title of the shared template.
    if (index == 1) SetTitle(u"Replace");
}

// The two arrays go in parallel, so an id and its member must hold the same position. An unknown
// id throws.
CComboBox& CFindReplacePage::Combo(int id)
{
    CComboBox* combos[] = {&m_find, &m_replace, &m_scope, &m_order, &m_method};
    const int ids[] = {101, 114, 104, 106, 109};
    for (int i = 0; i < 5; ++i)
        if (ids[i] == id) {
            // The control has no window when the page is constructed, so it is attached at the
            // first request and reused later.
            if (!combos[i]->GetSafeHwnd()) combos[i]->SubclassDlgItem(static_cast<UINT>(id), this);
            return *combos[i];
        }
    ThrowInternal(kFindSource, __LINE__);
}

// Attached at first use, like the combo boxes. Any id but 102 gives the deselect box.
CButton& CFindReplacePage::Check(int id)
{
    CButton& button = id == 102 ? m_case : m_deselect;
    if (!button.GetSafeHwnd()) button.SubclassDlgItem(static_cast<UINT>(id), this);
    return button;
}

BOOL CFindReplacePage::OnSetActive()
{
    LoadExchange();
    return TRUE;
}

BOOL CFindReplacePage::OnKillActive()
{
    SaveExchange();
    return TRUE;
}

void CFindReplacePage::LoadExchange()
{
    CFindReplaceDlg& s = *m_sheet;
    // The button handlers of the sheet read this flag to choose between finding and replacing.
    s.m_replacePage = m_index == 1;
    QPushButton* one = s.Button(115);
    QPushButton* all = s.Button(110);
    if (m_index == 1) {
        // The first page becomes active before OnInitDialog has made the two extra buttons; that
        // method then sets their look itself. On later page changes it is done here.
        if (s.m_buttonsExist) {
            if (one) {
                one->setVisible(true);
                one->setEnabled(true);
            }
            if (all) all->setText("Replace A&ll");
        }
        // Replacing has no word methods, so a word method carried over from the Find page becomes
        // an exact match, while the other bits stay.
        if (!(s.m_options & (FIND_EXACT | FIND_PHRASE))) s.m_options = (s.m_options & ~kFindMethods) | FIND_EXACT;
    } else {
        GetDlgItem(113)->ShowWindow(SW_HIDE);
        GetDlgItem(113)->EnableWindow(FALSE);
        Combo(114).ShowWindow(SW_HIDE);
        Combo(114).EnableWindow(FALSE);
        if (s.m_buttonsExist) {
            if (one) {
                one->setVisible(false);
                one->setEnabled(false);
            }
            if (all) all->setText("Fi&nd All");
        }
    }
    Check(102).SetCheck(s.m_options & FIND_MATCH_CASE ? 1 : 0);
    Check(112).SetCheck(s.m_options & FIND_DESELECT_FIRST ? 1 : 0);
    CComboBox& order = Combo(106);
    order.ResetContent();
    order.AddString(u"By column");
    order.AddString(u"By row");
    order.SetCurSel(s.m_byRow ? 1 : 0);
    CComboBox& method = Combo(109);
    method.ResetContent();
    for (int i = 0; i < (m_index == 1 ? 2 : 4); ++i) method.AddString(kMethodTexts[i]);
    // Bits map to list positions: 0x2 gives 0, 0x4 gives 1, 0x8 gives 2 and anything else 3.
    method.SetCurSel(s.m_options & FIND_EXACT ? 0 : s.m_options & FIND_PHRASE ? 1 : s.m_options & FIND_ALL_WORDS ? 2 : 3);
    FillHistory(Combo(101), u"Find");
    FillHistory(Combo(114), u"Replace");
    CComboBox& scope = Combo(IDC_FIND_SCOPE);
    // The scope texts are the same on both pages and never change, so one filling is enough.
    if (scope.GetCount() == 0) {
        scope.AddString(u"The column where active cell is");
        scope.AddString(u"The row where active cell is");
        scope.AddString(u"The entire limits");
    }
    scope.SetCurSel(s.m_scope);
    // Setting the selection from code sends no change message, so the handler is called to bring
    // the search order controls in line.
    OnScopeChange();
}

void CFindReplacePage::OnScopeChange()
{
    m_sheet->m_scope = Combo(IDC_FIND_SCOPE).GetCurSel();
    // A single column or row can be walked in one way only, so the search order is shown just for
    // the entire limits.
    const bool area = m_sheet->m_scope == 2;
    GetDlgItem(105)->EnableWindow(area);
    GetDlgItem(105)->ShowWindow(area ? SW_SHOW : SW_HIDE);
    Combo(106).EnableWindow(area);
    Combo(106).ShowWindow(area ? SW_SHOW : SW_HIDE);
}

void CFindReplacePage::SaveExchange()
{
    CFindReplaceDlg& s = *m_sheet;
    const int method = Combo(109).GetCurSel();
    // The old method is cleared before the new one is set, so exactly one stays on. From 0x3
    // (exact, match case), choosing phrase with both boxes off gives 0x1, then 0x5, and finally
    // 0x4.
    s.m_options &= static_cast<unsigned short>(~kFindMethods);
    s.m_options |= method == 0 ? FIND_EXACT : method == 1 ? FIND_PHRASE : method == 2 ? FIND_ALL_WORDS : FIND_ANY_WORD;
    s.m_options = static_cast<unsigned short>((s.m_options & ~(FIND_MATCH_CASE | FIND_DESELECT_FIRST)) |
                                              (Check(102).GetCheck() ? FIND_MATCH_CASE : 0) |
                                              (Check(112).GetCheck() ? FIND_DESELECT_FIRST : 0));
    // Index 0 is "By column" and 1 "By row", in the order LoadExchange adds them.
    s.m_byRow = Combo(106).GetCurSel() != 0;
    CString find, replacement;
    Combo(101).GetWindowText(find);
    Combo(114).GetWindowText(replacement);
    s.m_findText = find;
    s.m_replaceText = replacement;
    KeepHistory(Combo(101), find, u"Find");
    KeepHistory(Combo(114), replacement, u"Replace");
}

// The Apply button serves as Close, so its command ends the sheet.
IMPLEMENT_DYNAMIC(CFindReplaceDlg, CWLPropertySheet)
BEGIN_MESSAGE_MAP(CFindReplaceDlg, CWLPropertySheet)
ON_COMMAND(ID_APPLY_NOW, OnCloseSheet)
END_MESSAGE_MAP()

CFindReplaceDlg::CFindReplaceDlg(int firstPage)
    : CWLPropertySheet(u"Find and Replace", nullptr, static_cast<UINT>(firstPage)), m_findPage(this, 0),
      m_replacePageObject(this, 1)
{
    // Keeps the Apply button in the sheet, since OnInitDialog turns it into Close.
    m_bApplyButton = true;
    // The order gives the page indexes 0 and 1 that ActivePage and the constructor's firstPage
    // count on. The pages are members and live as long as the sheet.
    AddPage(&m_findPage);
    AddPage(&m_replacePageObject);
}

CFindReplaceDlg::~CFindReplaceDlg() = default;

CFindReplacePage* CFindReplaceDlg::ActivePage()
{
    return GetActiveIndex() == 1 ? &m_replacePageObject : &m_findPage;
}

// Null for other ids, and for these two as well until OnInitDialog has run, so callers test the
// result.
QPushButton* CFindReplaceDlg::Button(int id) const
{
    return id == 110 ? m_all : id == 115 ? m_one : nullptr;
}

BOOL CFindReplaceDlg::OnInitDialog()
{
    // The base class has to run first: the buttons searched for below are expected to exist by
    // then.
    CWLPropertySheet::OnInitDialog();
    ActivePage()->SetModified(TRUE);
    QWidget* sheet = GetWidget();
    QPushButton* ok = nullptr;
    QBoxLayout* row = nullptr;
    // The standard buttons are recognised by their captions, so a changed caption or accelerator
    // mark in the base sheet would leave them unadapted here.
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        const QString text = b->text();
        if (text == "OK") {
            ok = b;
            b->setText("Find Ne&xt");
        } else if (text == "Cancel") {
            b->setVisible(false);
            b->setEnabled(false);
        } else if (text == "&Apply") {
            b->setText("Clos&e");
            b->setEnabled(true);
        }
    }
    // Finds the layout that holds the OK button, so that the new buttons can join the same row.
    for (QBoxLayout* l : sheet->findChildren<QBoxLayout*>())
        if (ok && l->indexOf(ok) >= 0) row = l;
    m_all = new QPushButton(m_replacePage ? "Replace A&ll" : "Fi&nd All", sheet);
    m_one = new QPushButton("Re&place", sheet);
    m_all->setProperty("plxCtrlId", QVariant(110));
    m_one->setProperty("plxCtrlId", QVariant(115));
    if (row) {
        // Both go in directly before OK, whose index grows by one after the first insertion. The
        // row therefore reads Replace, Replace All, Find Next.
        row->insertWidget(row->indexOf(ok), m_one);
        row->insertWidget(row->indexOf(ok), m_all);
    }
    if (ok) m_all->setFont(ok->font());
    // The sheet's widget is the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(m_all, &QPushButton::clicked, sheet, [this] { OnAll(); });
    QObject::connect(m_one, &QPushButton::clicked, sheet, [this] { OnReplaceOne(); });
    if (!m_replacePage) {
        m_one->setVisible(false);
        m_one->setEnabled(false);
    }
    // From now on LoadExchange may adapt the two buttons when the page changes.
    m_buttonsExist = true;
    return TRUE;
}

// The base class is not called, so the sheet stays open for further searches.
void CFindReplaceDlg::OnOK()
{
    OnFindNext();
}

void CFindReplaceDlg::OnFindNext()
{
    // The fields are brought up to date first, because DoFind reads the sheet and not the
    // controls. The search that follows never replaces, even from the Replace page.
    ActivePage()->SaveExchange();
    DoFind({}, false, false);
}

void CFindReplaceDlg::OnReplaceOne()
{
    ActivePage()->SaveExchange();
    // On the Find page, where this button is hidden, the call would be a plain search.
    DoFind(m_replacePage ? m_replaceText : shr::GString(), false, m_replacePage);
}

void CFindReplaceDlg::OnAll()
{
    ActivePage()->SaveExchange();
    DoFind(m_replacePage ? m_replaceText : shr::GString(), true, m_replacePage);
}

void CFindReplaceDlg::OnCloseSheet()
{
    // Saving first makes the last entries part of what wlFindReplace remembers when it sees the
    // code 1.
    ActivePage()->SaveExchange();
    EndDialog(1);
}

bool CFindReplaceDlg::DoFind(const shr::GString& replacement, bool all, bool replace)
{
    // FIND_ALL is set for this one call and cleared below. Left on, it would turn the next Find
    // Next into a Find All and be remembered after closing.
    if (all) m_options |= FIND_ALL;
    WlRange limits{};
    bool found = false;
    // Without a document or a used area nothing is searched and the result is false. The zeros are
    // only a fallback start, because the search normally begins at the active cell.
    if (m_pDocument && UsedLimits(m_pDocument, limits))
        found = m_pDocument->FindReplace(m_pView, m_findText, replacement, m_options, m_scope, replace, m_byRow, limits, 0, 0,
                                         false);
    m_options &= static_cast<unsigned short>(~FIND_ALL);
    return found;
}

}  // namespace wkslib2
