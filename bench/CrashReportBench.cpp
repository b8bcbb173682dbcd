// The crash-report sender on a 200 MB report (150 MB incompressible, 50 MB
// text): packing, encoding and posting to a report server on 127.0.0.1,
// each step beside its anchor in the same run:
//   packing   beside  zip -5 -q out.zip <files>         (goal: within 1.2x)
//   encoding  beside  base64 -w 72 <archive>            (goal: within 1.5x)
//   posting   beside  curl --data-binary @<body> <url>  (goal: within 1.5x),
//             the form's body from memory and, as the sender posts it,
//             encoded from the archive as it goes out; beside also
//             curl -X POST -T <body> <url>, which streams the file
// The counters give the peak memory of this process and of the anchors.
#include "Common/HttpUtil.h"
#include "FormEncoder.h"
#include "ZipWriter.h"
#include "ProcessMeasure.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>


#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr qint64 kRandomBytes = 150 * 1024 * 1024;
constexpr qint64 kTextBytes = 50 * 1024 * 1024;

struct Report {
    QTemporaryDir folder;
    QString random, text, archive, body;
    std::vector<char> archiveBytes;
    QByteArray headers;
    QProcess server;
    int port = 0;
};

Report& TheReport()
{
    static Report report;
    static bool made = false;
    if (made) return report;
    made = true;
    report.random = report.folder.filePath("memory.dmp");
    report.text = report.folder.filePath("plotix.log");
    report.archive = report.folder.filePath("report.zip");
    report.body = report.folder.filePath("body.bin");
    {
        QFile file(report.random);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, '\0');
        QRandomGenerator generator(200);
        for (qint64 done = 0; done < kRandomBytes; done += block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    {
        QFile file(report.text);
        file.open(QIODevice::WriteOnly);
        QByteArray block;
        for (int line = 0; block.size() < (1 << 20); ++line)
            block += "2024-05-06 14:37:59.123 [info] view: redraw of layer " + QByteArray::number(line % 97) +
                     " took " + QByteArray::number(line % 13) + " ms\n";
        for (qint64 done = 0; done < kTextBytes; done += block.size()) file.write(block);
    }
    QDir().mkpath(report.folder.filePath("server"));
    QFile routes(report.folder.filePath("server/routes.json"));
    routes.open(QIODevice::WriteOnly);
    routes.write("{\"GET /report?hello\": {\"body\": \"<!--vti-hello-->\"}, "
                 "\"POST /report\": {\"body\": \"<!--vti-success-start-->ok\"}}");
    routes.close();
    report.server.start("python3", {QStringLiteral(PLOTIX_REPORT_SERVER), report.folder.filePath("server"),
                                    "--discard", "--lifetime", "900"});
    QByteArray line;
    if (report.server.waitForStarted(10000))
        while (!line.contains('\n') && report.server.waitForReadyRead(10000)) line += report.server.readAllStandardOutput();
    if (line.startsWith("port=")) report.port = line.mid(5).trimmed().toInt();
    return report;
}

using bench_measure::PeakKiB;
using bench_measure::ProcessCpuMs;
using bench_measure::ResetPeak;

long g_toolPeakKiB = 0;
double g_toolCpuMs = 0;
double g_cpuStartMs = 0;

void StartCpu() { g_cpuStartMs = ProcessCpuMs(); }

// Runs a tool with its output discarded; notes its peak memory and CPU
// time, and gives the iteration the tool's own wall time (the anchors use
// manual time: the start of the interpreter that runs the tool is no part
// of the tool's work).
bool RunTool(benchmark::State& state, const char* program, const std::vector<std::string>& arguments)
{
    static QTemporaryDir folder;
    const bench_measure::ToolRun run = bench_measure::RunTool(folder.filePath("peak").toStdString(), program, arguments);
    g_toolPeakKiB = std::max(g_toolPeakKiB, run.peakKiB);
    g_toolCpuMs += run.cpuMs;
    state.SetIterationTime(run.wallMs / 1000.0);
    return run.ok;
}

// Throughput, peak memory and CPU time per run (all threads of this
// process, or the tool), which a loaded machine disturbs less than the
// wall time.
void Counters(benchmark::State& state, qint64 bytes, bool tool)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_MiB"] = static_cast<double>(tool ? g_toolPeakKiB : PeakKiB()) / 1024.0;
    const double cpu = tool ? g_toolCpuMs : ProcessCpuMs() - g_cpuStartMs;
    state.counters["cpu_ms_per_run"] = cpu / static_cast<double>(state.iterations());
    g_toolPeakKiB = 0;
    g_toolCpuMs = 0;
}

// The archive that the later steps start from, made by the packing when
// that has not run yet (the steps may run in any order).
bool EnsureArchive(const Report& report)
{
    if (QFile::exists(report.archive)) return true;
    int failed = 0;
    QString details;
    return vtcrash::ZipFiles(report.archive, {report.random, report.text}, nullptr, nullptr, true, true, failed, details) == 0;
}

void Pack(benchmark::State& state)
{
    Report& report = TheReport();
    ResetPeak();
    StartCpu();
    for (auto _ : state) {
        int failed = 0;
        QString details;
        if (vtcrash::ZipFiles(report.archive, {report.random, report.text}, nullptr, nullptr, true, true, failed, details) != 0)
            state.SkipWithError("packing failed");
    }
    Counters(state, kRandomBytes + kTextBytes, false);
}

void PackAnchorZip(benchmark::State& state)
{
    Report& report = TheReport();
    const QString out = report.folder.filePath("anchor.zip");
    for (auto _ : state) {
        QFile::remove(out);
        if (!RunTool(state, "zip", {"-5", "-q", "-j", out.toStdString(), report.random.toStdString(), report.text.toStdString()}))
            state.SkipWithError("zip failed");
    }
    Counters(state, kRandomBytes + kTextBytes, true);
}

// The archive as the sender puts it in the form, a Base64 part: read from
// its file as the body needs it, or from memory.
bool EncodeArchive(vtcrash::CMultiFormEncoder& encoder, const Report& report, bool fromFile)
{
    vtcrash::CMultFormChunk chunk;
    chunk.name = "TheFile";
    chunk.filename = "crash.zip";
    chunk.transferEncoding = "base64";
    QByteArray data;
    if (fromFile) {
        chunk.SetFile(QFile::encodeName(report.archive).toStdString());
    } else {
        QFile archive(report.archive);
        if (!archive.open(QIODevice::ReadOnly)) return false;
        data = archive.readAll();
        chunk.SetData(data.constData(), static_cast<std::size_t>(data.size()));
    }
    encoder.AddChunk(std::move(chunk));
    return encoder.Encode();
}

// As the sender does it: the archive handed to the form, and the form's
// body encoded block by block as the upload reads it (1 MiB at a time, as
// the HTTP client asks for it), the archive read as the body needs it.
void Encode(benchmark::State& state)
{
    Report& report = TheReport();
    const qint64 size = EnsureArchive(report) ? QFile(report.archive).size() : 0;
    if (size <= 0) {
        state.SkipWithError("no archive");
        return;
    }
    ResetPeak();
    StartCpu();
    for (auto _ : state) {
        vtcrash::CMultiFormEncoder encoder;
        if (!EncodeArchive(encoder, report, true)) state.SkipWithError("encoding failed");
        std::vector<char> block(1 << 20);
        for (std::uint64_t at = 0; at < encoder.BodySize();) {
            const std::size_t got = encoder.ReadBody(at, block.data(), block.size());
            if (got == 0) {
                state.SkipWithError("the body ended early");
                break;
            }
            at += got;
            benchmark::DoNotOptimize(block.data());
        }
    }
    Counters(state, size, false);
}

void EncodeAnchorBase64(benchmark::State& state)
{
    Report& report = TheReport();
    if (!EnsureArchive(report)) state.SkipWithError("no archive");
    for (auto _ : state)
        if (!RunTool(state, "base64", {"-w", "72", report.archive.toStdString()})) state.SkipWithError("base64 failed");
    Counters(state, QFile(report.archive).size(), true);
}

// The encoded form of the archive, written once for the upload steps.
bool MakeBody(Report& report)
{
    if (QFile::exists(report.body)) return true;
    if (!EnsureArchive(report)) return false;
    vtcrash::CMultiFormEncoder encoder;
    if (!EncodeArchive(encoder, report, false)) return false;
    QFile body(report.body);
    if (!body.open(QIODevice::WriteOnly)) return false;
    const std::string bytes = encoder.Body();
    body.write(bytes.data(), static_cast<qint64>(bytes.size()));
    report.headers = QByteArray::fromStdString(encoder.Headers());
    return true;
}

void Post(benchmark::State& state)
{
    Report& report = TheReport();
    QFile file(report.body);
    if (report.port == 0 || !MakeBody(report) || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no server or no body");
        return;
    }
    const QByteArray body = file.readAll();
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(report.port) + "/report";
    ResetPeak();
    StartCpu();
    for (auto _ : state) {
        CHttpUtil http;
        http.SetUrl(url.constData());
        http.StartSession();
        if (http.Post(body.constData(), body.size(), report.headers.constData(), report.headers.size()) != 0)
            state.SkipWithError(http.GetErrorMessage().c_str());
    }
    Counters(state, body.size(), false);
}

// The whole upload as the sender makes it: the form's body encoded from
// the archive block by block as the client sends it.
void PostForm(benchmark::State& state)
{
    Report& report = TheReport();
    if (report.port == 0 || !MakeBody(report)) {
        state.SkipWithError("no server or no archive");
        return;
    }
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(report.port) + "/report";
    ResetPeak();
    StartCpu();
    std::int64_t size = 0;
    for (auto _ : state) {
        vtcrash::CMultiFormEncoder encoder;
        if (!EncodeArchive(encoder, report, true)) state.SkipWithError("encoding failed");
        size = static_cast<std::int64_t>(encoder.BodySize());
        const std::string& headers = encoder.Headers();
        CHttpUtil http;
        http.SetUrl(url.constData());
        http.StartSession();
        const CHttpUtil::BodyReader body = [&encoder](std::uint64_t offset, char* out, std::size_t want) {
            return encoder.ReadBody(offset, out, want);
        };
        if (http.Post(body, size, headers.data(), static_cast<std::int64_t>(headers.size())) != 0)
            state.SkipWithError(http.GetErrorMessage().c_str());
    }
    Counters(state, size, false);
}

// curl posting the report's form body to the server: read whole into
// memory first (`--data-binary @`), or streamed from its file as it sends
// (`-T`), the pace of the socket and the server alone.
void PostWithCurl(benchmark::State& state, bool streamed)
{
    Report& report = TheReport();
    if (report.port == 0 || !MakeBody(report)) {
        state.SkipWithError("no server or no body");
        return;
    }
    const std::string body = report.body.toStdString();
    std::vector<std::string> arguments{"-s", "-o", "/dev/null", "-H", "Content-Type: multipart/form-data"};
    if (streamed) arguments.insert(arguments.end(), {"-H", "Expect:", "-X", "POST", "-T", body});
    else arguments.insert(arguments.end(), {"--data-binary", "@" + body});
    arguments.push_back("http://127.0.0.1:" + std::to_string(report.port) + "/report");
    for (auto _ : state)
        if (!RunTool(state, "curl", arguments)) state.SkipWithError("curl failed");
    Counters(state, QFile(report.body).size(), true);
}

void PostAnchorCurl(benchmark::State& state) { PostWithCurl(state, false); }
void PostAnchorCurlStreamed(benchmark::State& state) { PostWithCurl(state, true); }

}  // namespace

BENCHMARK(Pack)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(PackAnchorZip)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(EncodeAnchorBase64)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(Post)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PostForm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PostAnchorCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(PostAnchorCurlStreamed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    unsetenv("http_proxy");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
