// The program entry: the one application object, then the class library's
// start, event loop and end.
#include "app/PlotixApp.h"

#include <commonlib/Memory.h>

#include <QCoreApplication>

CPlotixApp theApp;

int main(int argc, char** argv)
{
    shr::ApplyHeapPolicy();
    // No window of the program draws through OpenGL: its widgets paint into
    // plain raster surfaces, so the window system's OpenGL driver (a large
    // library set to load and relocate) is not loaded when the first window
    // is made.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    return AfxWinMain(argc, argv);
}
