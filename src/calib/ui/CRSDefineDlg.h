// "Define Coordinate System": a name, a projection (method and parameters)
// and a datum (method, parameters, ellipsoid, prime meridian) edited in two
// property grids whose rows come from the library's own description of
// each method. The Assign dialog opens it on the projection part it edits
// and takes m_gcsDef after OK.
#pragma once

#include "calib/ProjectionCalibObj.h"

#include <plotix_ui/PropertyList.h>
#include <shrgui/DialogResize.h>

#include <crskernel/GCSDef.h>

class CRSDefineDlg;

// A grid that tells the dialog of every value the user changed.
class CCRSPropertyGrid : public plotix_ui::CPropertyList {
public:
    explicit CCRSPropertyGrid(CRSDefineDlg& owner) : m_owner(owner) {}
    void OnPropertyChanged(CBCGPProp* property) const override;

private:
    CRSDefineDlg& m_owner;
};

class CRSDefineDlg : public shrgui::CDialogResize {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 415,
        IDC_NAME = 1014,
        IDC_PROJECTION_LIST = 1462,
        IDC_DATUM_LIST = 1463,
        IDC_PROJECTION_FRAME = 1464,
        IDC_DATUM_FRAME = 1465,
        IDC_PROJECTION_GROUP = 1466,
        IDC_DATUM_GROUP = 1467,
        IDC_PROJECTION_GRID = 2466,
        IDC_DATUM_GRID = 2467,
    };
    // Positions of the rows of an ellipsoid group.
    enum { EID_NAME = 0, EID_SEMIMAJOR = 1, EID_SEMIMINOR = 2, EID_FLATTENING = 3 };
    // User data of the rows that are no parameter of the library.
    enum : DWORD_PTR {
        ROW_ELLIPSOID_NAME = 1000,
        ROW_SEMIMAJOR = 1001,
        ROW_SEMIMINOR = 1002,
        ROW_INVERSE_FLATTENING = 1003,
        ROW_UNITS_GROUP = 1004,
        ROW_UNITS_NAME = 1005,
        ROW_MERIDIAN_GROUP = 1006,
        ROW_MERIDIAN_NAME = 1007,
    };
    // Item data of the datum list: "<custom>", and a known datum's position
    // in the known-datums list plus kKnownDatumBase.
    static constexpr DWORD_PTR kCustomDatumItem = 1;
    static constexpr DWORD_PTR kKnownDatumBase = 2;

    // Starts from the part's system; method 1 and WGS 84 where it has no
    // projection or datum. A null part is an internal error.
    CRSDefineDlg(const CProjectionCalibObj* projObj, CWnd* parent);
    ~CRSDefineDlg() override;

    gcs::GCSDef m_gcsDef;
    gcs::ProjectionDef m_projection;
    gcs::DatumDef m_datum;

    plotix_ui::CPropertyList& GetProjectionGrid() { return m_projectionGrid; }
    plotix_ui::CPropertyList& GetDatumGrid() { return m_datumGrid; }
    void OnPropertyChanged(UINT gridId, CBCGPProp* property);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnProjectionMethod();
    void OnDatumSelected();
    void UpdateOKButton();

private:
    bool CreatePropertyList(plotix_ui::CPropertyList& grid, UINT frameId, UINT gridId);
    void FillDatumList();
    void FillProjectionList();
    void InitControls();
    void BuildProjectionGrid(const gcs::ProjectionDef& projection);
    void BuildDatumGrid(const gcs::DatumDef& datum);
    void AddProjectionParameterRow(const gcs::ProjectionDef& projection, int id);
    void AddDatumParameterRow(const gcs::DatumDef& datum, int id);
    void OnProjectionPropertyChanged(CBCGPProp* property);
    void OnDatumPropertyChanged(CBCGPProp* property);
    void SyncEllipsoidRows(plotix_ui::CPropertyList& grid, DWORD_PTR changed);
    bool ApplyProjectionGrid();
    bool ApplyDatumGrid();
    // Writes one parameter row; false (its row selected) when it cannot.
    bool ApplyParameterRow(plotix_ui::CPropertyList& grid, CBCGPProp& row, int dataType, double& value,
                           gcs::EllipsoidDef* ellipsoid);
    void SelectProperty(plotix_ui::CPropertyList& grid, CBCGPProp* property);

    CComboBox m_projectionList;
    CComboBox m_datumList;
    CCRSPropertyGrid m_projectionGrid;
    CCRSPropertyGrid m_datumGrid;
};
