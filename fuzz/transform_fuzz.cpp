// Arbitrary equations through the transform compiler in each mode, then
// the check and write passes over a small sheet of numbers, texts and
// empty cells. Every input must end in a compile error, a logged failure or
// a written cell, never in a crash, a hang or an unbounded allocation.
// Seeds: fuzz/seeds/transform.
#include "worksheet/CalcXform.h"
#include "worksheet/WksLib.h"

#include <QApplication>

#include <cstdint>
#include <string>

namespace {

wkslib2::HWKS Sheet()
{
    static wkslib2::HWKS window = [] {
        static int argc = 1;
        static char name[] = "transform_fuzz";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        wkslib2::WLINIT init;
        init.applicationName = u"Plotix";
        init.registryKey = u"Software\\Vantrel Software\\Plotix\\5\\Wks\\";
        wkslib2::HWKS w = wks2::wksCreateWindow(wkslib2::wlInitialize(init));
        return w;
    }();
    return window;
}

void Fill(wkslib2::HWKS w)
{
    wks2::wksDeleteContents(w);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if ((r + c) % 3 == 0) wks2::wksSetCell(w, r, c, r * 1.5 - c);
            else if ((r + c) % 3 == 1) wks2::wksSetCell(w, r, c, shr::GString(u" 12 "));
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const wkslib2::HWKS w = Sheet();
    // the first byte picks the mode and the cell options; the rest is the equation, as Latin-1
    std::u16string equation(data + 1, data + size);
    const int mode = data[0] % 3;
    const int empty = (data[0] / 3) % 3, text = (data[0] / 9) % 4, number = (data[0] / 36) % 4;
    wkslib2::XformCompiler compiler;
    compiler.mode = mode;
    if (!compiler.Compile(w, 0, shr::GString(equation))) return 0;
    Fill(w);
    wkslib2::XformEvaluator check(w, &compiler, empty, text, number);
    for (int i = 0; i < 4; ++i) check.Evaluate(i, true);
    wkslib2::XformEvaluator write(w, &compiler, empty, text, number);
    for (int i = 0; i < 4; ++i) write.Evaluate(i, false);
    return 0;
}
