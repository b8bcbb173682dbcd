// One transform equation, D = (A * 2.5 + sqrt(B)) / (C + 1), over 1,000,000
// rows: a plain C++ loop of the same formula (the floor), muparser's Eval on
// the same expression (about 5x the loop), the expression library's
// evaluation alone, and the whole write pass through the worksheet engine.
// Goals: the evaluation alone within 10x of the plain loop, the write pass
// within 50x.
// muparser first: it has its own _T, which the platform layer's headers redefine.
#include <muParser.h>
#undef _T

#include "worksheet/CalcXform.h"
#include "worksheet/WksLib.h"

#include <formulalib2/Expr.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <vector>

namespace {

constexpr int kRows = 1000000;

struct Columns {
    std::vector<double> a, b, c;
    Columns() : a(kRows), b(kRows), c(kRows)
    {
        for (int i = 0; i < kRows; ++i) {
            a[i] = i * 0.001;
            b[i] = (i % 1000) * 0.5;
            c[i] = 1 + i % 7;
        }
    }
};

const Columns& Data()
{
    static const Columns data;
    return data;
}

void PlainLoop(benchmark::State& state)
{
    const Columns& d = Data();
    std::vector<double> out(kRows);
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) out[i] = (d.a[i] * 2.5 + std::sqrt(d.b[i])) / (d.c[i] + 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);

void Muparser(benchmark::State& state)
{
    const Columns& d = Data();
    double a = 0, b = 0, c = 0;
    mu::Parser parser;
    parser.DefineVar("A", &a);
    parser.DefineVar("B", &b);
    parser.DefineVar("C", &c);
    parser.SetExpr("(A * 2.5 + sqrt(B)) / (C + 1)");
    std::vector<double> out(kRows);
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            a = d.a[i], b = d.b[i], c = d.c[i];
            out[i] = parser.Eval();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(Muparser)->Unit(benchmark::kMillisecond);

// What the evaluator hands the library per row: the source values and _roc.
void EvaluationAlone(benchmark::State& state)
{
    const Columns& d = Data();
    vtexpr::HEXPR e = vtexpr::ExprParseExpression(u"_dest = (A * 2.5 + sqrt(B)) / (C + 1)",
                                                  u"auto:_dest variant:A variant:B variant:C variant:_roc", nullptr,
                                                  nullptr, nullptr);
    std::vector<vtexpr::ValueDef> values(5);
    for (auto& v : values) v.kind = vtexpr::OPTYPE_NUMBER, v.defined = true;
    values[0] = vtexpr::ValueDef();
    vtexpr::ValueDef result;
    std::vector<double> out(kRows);
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            values[1].number = d.a[i];
            values[2].number = d.b[i];
            values[3].number = d.c[i];
            values[4].number = i + 1.0;
            int code = 0;
            vtexpr::ExprEvalExpression(e, values.data(), &result, &code);
            out[i] = result.number;
        }
        benchmark::DoNotOptimize(out.data());
    }
    vtexpr::ExprDestroyExpression(e);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(EvaluationAlone)->Unit(benchmark::kMillisecond);

// The Transform command's write pass over a sheet of 1,000,000 rows.
void WritePass(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "worksheet_transform_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    wkslib2::WLINIT init;
    init.applicationName = u"Plotix";
    init.registryKey = u"Software\\Vantrel Software\\Plotix\\5\\Wks\\";
    static wkslib2::HWKSINST instance = wkslib2::wlInitialize(init);
    wkslib2::HWKS w = wks2::wksCreateWindow(instance);
    const Columns& d = Data();
    for (int i = 0; i < kRows; ++i) {
        wks2::wksSetCell(w, i, 0, d.a[i]);
        wks2::wksSetCell(w, i, 1, d.b[i]);
        wks2::wksSetCell(w, i, 2, d.c[i]);
    }
    wkslib2::XformCompiler compiler;
    compiler.Compile(w, 0, u"D = (A * 2.5 + sqrt(B)) / (C + 1)");
    for (auto _ : state) {
        wkslib2::XformEvaluator evaluator(w, &compiler, 0, 0, 1);
        for (int i = 0; i < kRows; ++i) evaluator.Evaluate(i, false);
    }
    wks2::wksDestroyWindow(w);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(WritePass)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
