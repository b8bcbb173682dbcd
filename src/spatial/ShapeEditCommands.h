// The view's commands that edit the selection by hand: Reshape (Ctrl+R)
// around the vertex reshape of the tools, Free Rotate pushing the rotate
// tool, and Criteria Select opening its dialog (bound with the other
// spatial-edit commands).
#pragma once

class CPlotixView;

namespace spatial {

enum : unsigned {
    ID_RESHAPE = 32850,
    ID_FREE_ROTATE_COMMAND = 33041,
    ID_CRITERIA_SELECT = 32868,
};

// The reshape of the first selected object, without the repaint after it.
void OnReshape(CPlotixView& view);
// The command: the reshape, then the object's bounds repainted, the views
// refreshed and the selection shown again.
void RunReshape(CPlotixView& view);
void OnFreeRotate(CPlotixView& view);
void OnCriteriaSelect(CPlotixView& view);

}  // namespace spatial
