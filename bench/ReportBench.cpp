// 100,000 report lines written with Printf into a report window, beside
// QTextCursor::insertText of the same lines into a QTextDocument (the
// yardstick: the writing should stay within twice its time). The window
// lays out what was written when the event loop runs; the second case
// includes that layout.
#include <plvc/Report.h>
#include <plvc/ReportDoc.h>

#include <QApplication>
#include <QWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 100000;

void BM_ReportPrintf(benchmark::State& state)
{
    for (auto _ : state) {
        plvc::CReport report(CRect(0, 0, 800, 600), true);
        for (int i = 0; i < kLines; ++i) report.Printf(u"Point %6d  x = %12.3f  y = %12.3f\n", i, i * 1.5, i * -2.25);
        state.PauseTiming();
        benchmark::DoNotOptimize(report.GetView());
        report.GetFrame()->GetWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReportPrintf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same, with the window's layout of the new text (the caret scrolled to
// the end), which the event loop does after the program wrote the lines.
void BM_ReportPrintfAndLayout(benchmark::State& state)
{
    for (auto _ : state) {
        plvc::CReport report(CRect(0, 0, 800, 600), true);
        for (int i = 0; i < kLines; ++i) report.Printf(u"Point %6d  x = %12.3f  y = %12.3f\n", i, i * 1.5, i * -2.25);
        report.GetView()->GetRichEditCtrl().EndProgramOutput();
        state.PauseTiming();
        report.GetFrame()->GetWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReportPrintfAndLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextDocumentInsert(benchmark::State& state)
{
    for (auto _ : state) {
        QTextDocument document;
        QTextCursor cursor(&document);
        for (int i = 0; i < kLines; ++i)
            cursor.insertText(QString::asprintf("Point %6d  x = %12.3f  y = %12.3f\n", i, i * 1.5, i * -2.25));
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_TextDocumentInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CWinApp winApp(u"Plotix");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
