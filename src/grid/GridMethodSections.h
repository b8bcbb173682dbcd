// The option sections of the Grid Data dialog: one per gridding method and
// the grid geometry. They write the dialog's option record at once when a
// row changes (no undo, nothing to apply); a value out of range is refused
// with the standard message and the row shows the old value again.
#pragma once

#include <gridding/GridOptions.h>

#include "doc/PropertyInspector.h"

namespace plotix {

// Ids of the rows; the same id is the same option in every section.
enum GridOptionItem : UINT {
    GOI_EXPORT_UNITS = 699,
    GOI_X_MIN = 700,
    GOI_X_MAX = 701,
    GOI_Y_MIN = 702,
    GOI_Y_MAX = 703,
    GOI_ROWS = 706,
    GOI_COLUMNS = 707,
    GOI_ANISOTROPY_RATIO = 708,
    GOI_ANISOTROPY_ANGLE = 709,
    GOI_POWER = 710,
    GOI_SMOOTHING = 711,
    GOI_MAX_RESIDUAL = 712,
    GOI_MAX_ITERATION = 713,
    GOI_RELAXATION = 714,
    GOI_INTERNAL_TENSION = 715,
    GOI_BOUNDARY_TENSION = 716,
    GOI_RANGE1 = 717,
    GOI_RANGE2 = 718,
    GOI_SEARCH_ANGLE = 719,
    GOI_BASIS_FUNCTION = 720,
    GOI_R2_FACTOR = 721,
};

// The common part: the record written to, and the checked edit of a row.
class CPIGridDlgSection : public CPISection {
public:
    CPIGridDlgSection(GriddingOptions* pDlg, const CString& title);
    void OnItemChanged(vtpi::COptionTreeItem* item) override;

protected:
    // Adds the section to the tree, then its rows.
    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    virtual void AddItems() = 0;
    void AddNumber(UINT id, const char16_t* label, double value);

    GriddingOptions* pDlg;
};

class CPIGridInvDstDlgSec : public CPIGridDlgSection {
public:
    CPIGridInvDstDlgSec(vtpi::COptionTree* tree, GriddingOptions* pDlg, const CString& title);

protected:
    void AddItems() override;
};

class CPIGridMinCurvDlgSec : public CPIGridDlgSection {
public:
    CPIGridMinCurvDlgSec(vtpi::COptionTree* tree, GriddingOptions* pDlg, const CString& title);

protected:
    void AddItems() override;
};

class CPIGridNearNeigDlgSec : public CPIGridDlgSection {
public:
    CPIGridNearNeigDlgSec(vtpi::COptionTree* tree, GriddingOptions* pDlg, const CString& title);

protected:
    void AddItems() override;
};

class CPIGridRadialBasisDlgSec : public CPIGridDlgSection {
public:
    CPIGridRadialBasisDlgSec(vtpi::COptionTree* tree, GriddingOptions* pDlg, const CString& title);

protected:
    void AddItems() override;
};

class CPIGridTriangDlgSec : public CPIGridDlgSection {
public:
    CPIGridTriangDlgSec(vtpi::COptionTree* tree, GriddingOptions* pDlg, const CString& title);

protected:
    void AddItems() override;
};

// "Grid Line Geometry": export units, the limits and the numbers of rows and columns.
class CPIGridLineDlgSec : public CPIGridDlgSection {
public:
    CPIGridLineDlgSec(vtpi::COptionTree* tree, GriddingOptions* pDlg, const CString& title);

protected:
    void AddItems() override;
};

// The method's section with its title, for the method codes 0 to 4; null for others.
CPIGridDlgSection* CreateGridMethodSection(vtpi::COptionTree* tree, GriddingOptions* pDlg, int method);
// The title of a method's section.
const char16_t* GridMethodSectionTitle(int method);

}  // namespace plotix
