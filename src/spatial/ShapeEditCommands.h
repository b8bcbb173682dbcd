// The view's commands that edit the selection by hand: Reshape (Ctrl+R)
// around the vertex reshape of the tools, Free Rotate pushing the rotate
// tool, and Criteria Select opening its dialog.
#pragma once

class CPlotixView;
class CCmdUI;

namespace spatial {

enum : unsigned {
    ID_RESHAPE = 32850,
    ID_FREE_ROTATE_COMMAND = 33041,
    ID_CRITERIA_SELECT = 32868,
};

// Binds the three commands into the view's table.
void InstallShapeEditCommands();

void OnReshape(CPlotixView& view);
void OnUpdateReshape(CPlotixView& view, CCmdUI& ui);
void OnFreeRotate(CPlotixView& view);
void OnUpdateFreeRotate(CPlotixView& view, CCmdUI& ui);
void OnCriteriaSelect(CPlotixView& view);

}  // namespace spatial
