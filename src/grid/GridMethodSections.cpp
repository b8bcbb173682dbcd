/*
 * Builds the option rows for the gridding methods and the grid geometry, and checks numeric edits
 * before they reach the shared GriddingOptions record. A section's constructor calls Create, which
 * attaches it to the tree and lets AddItems fill the rows from the record. An edit comes back
 * through OnItemChanged, which finds the field by the row id, asks Accept and then stores the
 * value or restores the row. The row id ties it all together: a new numeric option needs a field
 * lookup, a range and a row under the same id.
 */
#include "grid/GridMethodSections.h"

#include "doc/Units.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <cmath>
#include <limits>

namespace plotix {

namespace {

// The smallest normal positive float, about 1.18e-38, serves as the lower bound of options that
// must be above zero: 0 is refused, 0.001 passes. The upper bound, about 3.4e38, keeps a double
// option within what a float can hold.
constexpr double kLeast = static_cast<double>(std::numeric_limits<float>::min());
constexpr double kGreatest = static_cast<double>(std::numeric_limits<float>::max());

// Both ends are accepted values. They are doubles so that one table serves the integer options
// too; 2147483647 is exact in a double.
struct Limits {
    UINT id;
    double low, high;
};

// The accepted range of each plain numeric option.
constexpr Limits kLimits[] = {
    {GOI_ANISOTROPY_RATIO, kLeast, 99999},  {GOI_ANISOTROPY_ANGLE, -360, 360}, {GOI_POWER, kLeast, 20},
    {GOI_SMOOTHING, 0, 9000},               {GOI_MAX_RESIDUAL, kLeast, 80},    {GOI_MAX_ITERATION, 1, 2147483647.0},
    {GOI_RELAXATION, kLeast, 2},            {GOI_INTERNAL_TENSION, kLeast, 1}, {GOI_BOUNDARY_TENSION, kLeast, 1},
    {GOI_RANGE1, kLeast, kGreatest},        {GOI_RANGE2, kLeast, kGreatest},   {GOI_SEARCH_ANGLE, -360, 360},
    {GOI_R2_FACTOR, kLeast, kGreatest},     {GOI_ROWS, 1, 10000},              {GOI_COLUMNS, 1, 10000},
};

struct Basis {
    const char16_t* name;
    int data;
};
// The second member is the code stored in the record, not the position in the list: Thin Plate
// Spline stands at position 4 but has code 5.
constexpr Basis kBasisFunctions[] = {{u"Inverse Multiquadric", 0},
                                     {u"Multilog", 1},
                                     {u"Multiquadric", 2},
                                     {u"Natural Cubic Spline", 3},
                                     {u"Thin Plate Spline", 5}};

void Refuse(const CString& message)
{
    // The source name and line are those of this helper, the same for each refusal, so the message
    // text is what tells refusals apart.
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

// The option field of a plain double option, or null.
double* DoubleField(GriddingOptions& o, UINT id)
{
    // Null also covers the integer and combo box rows, so OnItemChanged can try this lookup and
    // IntField on one id and see which applies.
    switch (id) {
    case GOI_ANISOTROPY_RATIO: return &o.anisotropyRatio;
    case GOI_ANISOTROPY_ANGLE: return &o.anisotropyAngle;
    case GOI_POWER: return &o.power;
    case GOI_SMOOTHING: return &o.smoothing;
    case GOI_MAX_RESIDUAL: return &o.maxResidual;
    case GOI_RELAXATION: return &o.relaxation;
    case GOI_INTERNAL_TENSION: return &o.internalTension;
    case GOI_BOUNDARY_TENSION: return &o.boundaryTension;
    case GOI_RANGE1: return &o.searchRange1;
    case GOI_RANGE2: return &o.searchRange2;
    case GOI_SEARCH_ANGLE: return &o.searchAngle;
    case GOI_R2_FACTOR: return &o.r2Factor;
    case GOI_X_MIN: return &o.xMin;
    case GOI_X_MAX: return &o.xMax;
    case GOI_Y_MIN: return &o.yMin;
    case GOI_Y_MAX: return &o.yMax;
    default: return nullptr;
    }
}

int* IntField(GriddingOptions& o, UINT id)
{
    switch (id) {
    case GOI_MAX_ITERATION: return &o.maxIteration;
    case GOI_ROWS: return &o.rows;
    case GOI_COLUMNS: return &o.cols;
    default: return nullptr;
    }
}

// The value the row shows for the option.
double FieldValue(GriddingOptions& o, UINT id)
{
    // An int widens to double without loss. The final 0 is not reached from OnItemChanged, which
    // returns early for an id without a field.
    if (double* d = DoubleField(o, id)) return *d;
    if (int* i = IntField(o, id)) return *i;
    return 0;
}

// Whether the value may be stored: the option's range, and a minimum below
// its maximum (an equal pair makes no grid, so it is refused too).
bool Accept(const GriddingOptions& o, UINT id, double v)
{
    for (const Limits& l : kLimits)
        if (l.id == id) {
            // Written as a negated "inside" test so that NaN is refused: its comparisons are
            // false, and the negation turns that into a refusal.
            if (!(v >= l.low && v <= l.high)) {
                Refuse(plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, l.low, l.high));
                return false;
            }
            return true;
        }
    // The four geometry limits have no fixed range; each is checked against its partner in the
    // record. With X from 10 to 50, a minimum of 49.9 passes and 50 is refused. To move the range
    // to 100 to 200 the maximum has to be changed first, since a minimum of 100 is refused while
    // the maximum is still 50.
    double limit = 0;
    bool below = true;
    switch (id) {
    case GOI_X_MIN: limit = o.xMax; break;
    case GOI_X_MAX: limit = o.xMin, below = false; break;
    case GOI_Y_MIN: limit = o.yMax; break;
    case GOI_Y_MAX: limit = o.yMin, below = false; break;
    // An id with neither a range nor a partner is refused without a message, so a new numeric
    // option missing from kLimits would have its edits silently undone.
    default: return false;
    }
    // The finite test is needed besides the comparison, as NaN compares false either way and minus
    // infinity would pass as a minimum.
    if (!std::isfinite(v) || (below ? v >= limit : v <= limit)) {
        Refuse(plotix_err::FmtMsg(below ? plotix_err::MSG_VALUE_BELOW : plotix_err::MSG_VALUE_ABOVE, limit));
        return false;
    }
    return true;
}

}  // namespace

const char16_t* GridMethodSectionTitle(int method)
{
    switch (method) {
    case GM_INVERSE_DISTANCE: return u"Inverse Distance Options";
    case GM_MINIMUM_CURVATURE: return u"Minimum Curvature Options";
    case GM_NEAREST_NEIGHBOR: return u"Nearest Neighbor Options";
    case GM_RADIAL_BASIS: return u"Radial Basis Options";
    case GM_TRIANGULATION: return u"Triangluation Options";
    default: return u"";
    }
}

// The new section is already in the tree when this returns, because its constructor calls Create.
// An unknown code adds nothing to the tree.
CPIGridDlgSection* CreateGridMethodSection(vtpi::COptionTree* tree, GriddingOptions* pDlg, int method)
{
    const char16_t* title = GridMethodSectionTitle(method);
    switch (method) {
    case GM_INVERSE_DISTANCE: return new CPIGridInvDstDlgSec(tree, pDlg, title);
    case GM_MINIMUM_CURVATURE: return new CPIGridMinCurvDlgSec(tree, pDlg, title);
    case GM_NEAREST_NEIGHBOR: return new CPIGridNearNeigDlgSec(tree, pDlg, title);
    case GM_RADIAL_BASIS: return new CPIGridRadialBasisDlgSec(tree, pDlg, title);
    case GM_TRIANGULATION: return new CPIGridTriangDlgSec(tree, pDlg, title);
    default: return nullptr;
    }
}

CPIGridDlgSection::CPIGridDlgSection(GriddingOptions* dlg, const CString& title) : CPISection(title), pDlg(dlg)
{
    // The record is borrowed, not copied: the rows edit the caller's own object, which must
    // outlive the section.
    Passert(pDlg);
}

void CPIGridDlgSection::Create(vtpi::COptionTree* tree, CDisplayList*)
{
    // The base call comes first so that the section is in the tree before rows are added. It gets
    // no object list, since the rows edit the option record and not drawing objects.
    CPISection::Create(tree, nullptr);
    // A virtual call that works because Create runs from the constructor body of the concrete
    // class, when its AddItems is already in force. From the constructor of CPIGridDlgSection it
    // would hit the pure virtual.
    AddItems();
}

void CPIGridDlgSection::AddNumber(UINT id, const char16_t* label, double value)
{
    // Integer options come through here as doubles too; a row that could not be made is skipped.
    if (vtpi::COptionTreeItemEdit* edit = AddEditItem(id, label, u"", u"")) edit->SetEditDouble(value);
}

void CPIGridDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    const UINT id = item->GetCtrlID();
    if (auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item)) {
        // Combo choices need no range check, as the lists hold just codes put there by AddItems.
        // No selection leaves the record as it was.
        const int sel = combo->GetCurSel();
        if (sel < 0) return;
        const auto data = static_cast<int>(combo->GetItemData(sel));
        if (id == GOI_EXPORT_UNITS) pDlg->exportUnits = static_cast<unsigned>(data);
        if (id == GOI_BASIS_FUNCTION) pDlg->basisFunction = data;
        return;
    }
    auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(item);
    double* d = DoubleField(*pDlg, id);
    int* i = IntField(*pDlg, id);
    if (!edit || (!d && !i)) return;
    auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(item);
    double v = 0;
    bool ok = true;
    // A spinner delivers a number directly, while the text of an edit row has to be parsed and may
    // fail. Such a failure skips Accept, so the user sees one message and not two.
    if (spin) {
        v = spin->GetValue();
    } else if (!edit->GetEditDouble(v)) {
        Refuse(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, u""));
        ok = false;
    }
    if (ok && Accept(*pDlg, id, v)) {
        if (d) *d = v;
        // The range was checked before the fraction is cut, so the result stays inside it: 1.9
        // rows become 1, while 0.5 is refused and cannot turn into 0. The same check keeps the
        // conversion to int from overflowing.
        if (i) *i = static_cast<int>(std::trunc(v));
        return;
    }
    // the row shows the value kept
    if (spin)
        spin->SetValue(FieldValue(*pDlg, id));
    else
        edit->SetEditDouble(FieldValue(*pDlg, id));
}

CPIGridInvDstDlgSec::CPIGridInvDstDlgSec(vtpi::COptionTree* tree, GriddingOptions* dlg, const CString& title)
    : CPIGridDlgSection(dlg, title)
{
    Create(tree, nullptr);
}

void CPIGridInvDstDlgSec::AddItems()
{
    // The anisotropy rows recur in other methods' sections with the same ids and fields, so a
    // value entered for one method is also the value of the others.
    AddNumber(GOI_POWER, u"Power", pDlg->power);
    AddNumber(GOI_SMOOTHING, u"Smoothing", pDlg->smoothing);
    AddNumber(GOI_ANISOTROPY_RATIO, u"Anisotropy Ratio", pDlg->anisotropyRatio);
    AddNumber(GOI_ANISOTROPY_ANGLE, u"Anisotropy Angle", pDlg->anisotropyAngle);
}

CPIGridMinCurvDlgSec::CPIGridMinCurvDlgSec(vtpi::COptionTree* tree, GriddingOptions* dlg, const CString& title)
    : CPIGridDlgSection(dlg, title)
{
    Create(tree, nullptr);
}

void CPIGridMinCurvDlgSec::AddItems()
{
    AddNumber(GOI_MAX_RESIDUAL, u"Maximum Residual", pDlg->maxResidual);
    AddNumber(GOI_MAX_ITERATION, u"Maximum Iteration", pDlg->maxIteration);
    AddNumber(GOI_RELAXATION, u"Relaxation Factor", pDlg->relaxation);
    AddNumber(GOI_INTERNAL_TENSION, u"Internal Tension", pDlg->internalTension);
    AddNumber(GOI_BOUNDARY_TENSION, u"Boundary Tension", pDlg->boundaryTension);
    AddNumber(GOI_ANISOTROPY_RATIO, u"Anisotropy Ratio", pDlg->anisotropyRatio);
}

CPIGridNearNeigDlgSec::CPIGridNearNeigDlgSec(vtpi::COptionTree* tree, GriddingOptions* dlg, const CString& title)
    : CPIGridDlgSection(dlg, title)
{
    Create(tree, nullptr);
}

void CPIGridNearNeigDlgSec::AddItems()
{
    AddNumber(GOI_RANGE1, u"Range 1", pDlg->searchRange1);
    AddNumber(GOI_RANGE2, u"Range 2", pDlg->searchRange2);
    AddNumber(GOI_SEARCH_ANGLE, u"Angle", pDlg->searchAngle);
}

CPIGridRadialBasisDlgSec::CPIGridRadialBasisDlgSec(vtpi::COptionTree* tree, GriddingOptions* dlg,
                                                   const CString& title)
    : CPIGridDlgSection(dlg, title)
{
    Create(tree, nullptr);
}

void CPIGridRadialBasisDlgSec::AddItems()
{
    if (vtpi::COptionTreeItemComboBox* combo = AddComboBoxItem(GOI_BASIS_FUNCTION, u"Basis Function", u"", nullptr)) {
        // The code goes along as item data because positions and codes differ. A stored function
        // that matches no entry, such as 4, selects nothing here.
        for (const Basis& b : kBasisFunctions) combo->SetItemData(combo->AddString(b.name), b.data);
        // the list opens on the stored function
        for (const Basis& b : kBasisFunctions)
            if (b.data == pDlg->basisFunction) combo->SelectString(-1, b.name);
    }
    AddNumber(GOI_R2_FACTOR, u"R2 Factor", pDlg->r2Factor);
    AddNumber(GOI_ANISOTROPY_RATIO, u"Anisotropy Ratio", pDlg->anisotropyRatio);
    AddNumber(GOI_ANISOTROPY_ANGLE, u"Anisotropy Angle", pDlg->anisotropyAngle);
}

CPIGridTriangDlgSec::CPIGridTriangDlgSec(vtpi::COptionTree* tree, GriddingOptions* dlg, const CString& title)
    : CPIGridDlgSection(dlg, title)
{
    Create(tree, nullptr);
}

void CPIGridTriangDlgSec::AddItems()
{
    AddNumber(GOI_ANISOTROPY_RATIO, u"Anisotropy Ratio", pDlg->anisotropyRatio);
    AddNumber(GOI_ANISOTROPY_ANGLE, u"Anisotropy Angle", pDlg->anisotropyAngle);
}

CPIGridLineDlgSec::CPIGridLineDlgSec(vtpi::COptionTree* tree, GriddingOptions* dlg, const CString& title)
    : CPIGridDlgSection(dlg, title)
{
    Create(tree, nullptr);
}

void CPIGridLineDlgSec::AddItems()
{
    if (vtpi::COptionTreeItemComboBox* combo = AddComboBoxItem(GOI_EXPORT_UNITS, u"Export Units", u"", nullptr)) {
        // The item data is the unit code that CollectData passes on to CollectGridData, which
        // takes 0 to 14. Picking another unit makes the dialog collect the points again and
        // rebuild these rows.
        for (int unit = 0; unit <= 14; ++unit) combo->SetItemData(combo->AddString(GetLinearUnitName(unit)), unit);
        combo->SelectString(-1, GetLinearUnitName(static_cast<int>(pDlg->exportUnits)));
    }
    // These limits are in the export unit, as they are fitted to points collected in it.
    AddNumber(GOI_X_MIN, u"X minimum", pDlg->xMin);
    AddNumber(GOI_X_MAX, u"X maximum", pDlg->xMax);
    AddNumber(GOI_Y_MIN, u"Y minimum", pDlg->yMin);
    AddNumber(GOI_Y_MAX, u"Y maximum", pDlg->yMax);
    // The bounds 1 and 10000 also stand in kLimits, which Accept applies to the same rows; a
    // change has to be made in both places.
    AddSpinItem(GOI_ROWS, u"Number of rows", u"Number of grid rows", pDlg->rows, 1, 10000, 1);
    AddSpinItem(GOI_COLUMNS, u"Number of columns", u"Number of grid columns", pDlg->cols, 1, 10000, 1);
}

}  // namespace plotix
