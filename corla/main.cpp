// corlau: the online-map download program. The program that starts it
// passes "--owner=" (the window to stay above), "--parent=" (its process
// id, whose channel gets the download and the help requests) and
// optionally "--extents=" (the area to show), and its options as
// "CORLA-<key>" environment entries.
#include "Startup.h"

int main(int argc, char** argv) { return corla::RunProgram(argc, argv); }
