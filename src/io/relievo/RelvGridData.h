// Grid Data through the contouring server: the project's XYZ points are
// collected and written by the Grid Data dialog (which lives in the grid
// area above and is reached through IRelvGridDataDialog), the dialog's
// options become the 57 positional arguments of the server's grid-data
// call, and on request the server makes a contour, image or shaded relief
// map of the new grid in a second plot document.
#pragma once

#include "io/relievo/RelvCom.h"

#include <latticelib/Lattice.h>

#include <functional>

class CDrawObject;
class CPlotixDoc;

namespace plotix_com {

// The dialog's members that the command reads after OK.
struct RelvGridDataValues {
    int m_GridMethod = 0;  // 0 inverse distance, 1 minimum curvature, 2 nearest neighbour, 3 radial basis, 4 linear triangulation
    CString m_DataFile;
    CString m_OutputGrid;
    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
    int m_numCols = 100, m_numRows = 100;
    double m_anisoRatio = 1.0, m_anisoAngle = 0;
    double m_idPower = 2.0, m_idSmoothing = 0;
    double m_mcMaxResidual = 50.0;
    int m_mcMaxIterations = 100000;
    double m_mcRelaxation = 1.0, m_mcInternalTension = 0, m_mcBoundaryTension = 0;
    double m_nnRange1 = 0, m_nnRange2 = 0, m_nnAngle = 0;
    int m_rbBasis = 0;  // 0 inverse multiquadric, 1 multilog, 2 multiquadric, 3 natural cubic spline, 5 thin plate spline
    double m_rbR2 = 0;
    bool m_CreateMap = false;
    bool m_ContourMap = false, m_ImageMap = true, m_ShadedRelief = false;
};

// The Grid Data dialog and the point collection, installed by the grid area.
class IRelvGridDataDialog {
public:
    virtual ~IRelvGridDataDialog() = default;
    // Refills `data` with x, y and z of the document's objects that the
    // filter accepts (all for an empty filter), in the unit type (0: none).
    virtual void CollectGridData(grd::CData& data, CPlotixDoc& doc, int unit,
                                 const std::function<bool(const CDrawObject&)>& filter) = 0;
    // Runs the dialog on the points; true after OK with its members in `values`.
    virtual bool RunGridDataDialog(grd::CData& data, CPlotixDoc& doc, RelvGridDataValues& values) = 0;
};
void SetRelvGridDataDialog(IRelvGridDataDialog* dialog);
IRelvGridDataDialog* GetRelvGridDataDialog();

// The "Grid Data" command (33038) on the document.
void GridDataWithRelievo(CPlotixDoc& doc);
// The driver of the command with GridAndMap as its body (always binding 1).
bool RunGridData(bool report, const RelvGridDataValues& dlg);
RelvObject GridAndMap(const RelvObject& application, const RelvGridDataValues& dlg);
// The grid-data call; true when the server answers automation true.
bool CallGridData(const RelvObject& application, const RelvGridDataValues& dlg);
void CreateGridMap(const RelvObject& application, const RelvGridDataValues& dlg);

// The 57 positional arguments of the grid-data call.
std::vector<relv::Variant> GridDataArguments(const RelvGridDataValues& dlg);
// The server's code of a gridding method (0..4); an internal error otherwise.
int GridMethodCode(int gridMethod);

}  // namespace plotix_com
