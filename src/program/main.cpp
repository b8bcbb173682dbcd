// The program entry: the one application object, then the class library's
// start, event loop and end.
#include "app/PlotixApp.h"

CPlotixApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
