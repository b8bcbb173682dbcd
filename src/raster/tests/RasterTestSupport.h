// Shared helpers of the raster tests: matrices drawn as text, a gauge that
// records and cancels on cue, the message boxes that would have been shown,
// and counts of ink components and enclosed background taken with OpenCV.
#pragma once

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/PlxProgress.h"
#include "raster/Matrix.h"
#include "raster/vectorize/VectorResult.h"
#include "view/ProgressGauge.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ByteMatrix = CMatrix<unsigned char>;

// A matrix drawn as rows of text ('#' ink 0, '.' background 255, a digit
// d the value d), inside a two-pixel background frame.
inline std::unique_ptr<ByteMatrix> FromArt(const std::vector<std::string>& rows)
{
    const int h = static_cast<int>(rows.size()) + 4;
    const int w = static_cast<int>(rows.empty() ? 0 : rows[0].size()) + 4;
    auto m = std::make_unique<ByteMatrix>(h, w);
    std::fill(m->Data(), m->Data() + m->GetElementCount(), 255);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        for (int j = 0; j < static_cast<int>(rows[i].size()); ++j) {
            const char c = rows[i][j];
            m->RowPtr(i + 2)[j + 2] = c == '#' ? 0 : c == '.' ? 255 : static_cast<unsigned char>(c - '0');
        }
    return m;
}

// The matrix inside its frame as text ('#' for 0, '.' for 255, else the value's last digit).
inline std::vector<std::string> ToArt(const ByteMatrix& m)
{
    std::vector<std::string> rows;
    for (int i = 2; i < m.GetYSize() - 2; ++i) {
        std::string row;
        for (int j = 2; j < m.GetXSize() - 2; ++j) {
            const unsigned char v = m.RowPtr(i)[j];
            row += v == 0 ? '#' : v == 255 ? '.' : static_cast<char>('0' + v % 10);
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::unique_ptr<ByteMatrix> BlankMatrix(int h, int w)
{
    auto m = std::make_unique<ByteMatrix>(h, w);
    std::fill(m->Data(), m->Data() + m->GetElementCount(), 255);
    return m;
}

inline cv::Mat ToInkMask(const ByteMatrix& m)
{
    cv::Mat mask(m.GetYSize(), m.GetXSize(), CV_8U);
    for (int i = 0; i < m.GetYSize(); ++i)
        for (int j = 0; j < m.GetXSize(); ++j) mask.at<unsigned char>(i, j) = m.RowPtr(i)[j] == 0 ? 1 : 0;
    return mask;
}

// 8-connected ink components, and 4-connected background regions that do
// not reach the border (the frame keeps the outside one region).
struct Topology {
    int components;
    int holes;
    bool operator==(const Topology&) const = default;
};

inline Topology CountTopology(const ByteMatrix& m)
{
    cv::Mat ink = ToInkMask(m), labels;
    const int inkLabels = cv::connectedComponents(ink, labels, 8, CV_32S);
    cv::Mat background = 1 - ink;
    const int backgroundLabels = cv::connectedComponents(background, labels, 4, CV_32S);
    return {inkLabels - 1, backgroundLabels - 2};
}

inline bool HasTwoByTwoInk(const ByteMatrix& m)
{
    for (int i = 0; i + 1 < m.GetYSize(); ++i)
        for (int j = 0; j + 1 < m.GetXSize(); ++j)
            if (m.RowPtr(i)[j] == 0 && m.RowPtr(i)[j + 1] == 0 && m.RowPtr(i + 1)[j] == 0 && m.RowPtr(i + 1)[j + 1] == 0)
                return true;
    return false;
}

// The gauge that the progress-gauge factory makes while the fixture lives:
// it records texts and counts, and reports a cancel from the given count
// update on (1-based; 0 never).
class ScriptedGauge : public IProgressGauge {
public:
    struct Log {
        std::vector<std::string> texts;
        std::vector<double> fractions;
        int cancelAt = 0;
    };
    explicit ScriptedGauge(Log& log) : m_log(log) {}
    void Restart() override {}
    void SetText(const CString& text) override { m_log.texts.push_back(text.ToUtf8()); }
    bool SetFraction(double fraction) override
    {
        m_log.fractions.push_back(fraction);
        return m_log.cancelAt == 0 || static_cast<int>(m_log.fractions.size()) < m_log.cancelAt;
    }
    bool PumpMessages() override { return true; }

private:
    Log& m_log;
};

class GaugeFixture {
public:
    GaugeFixture()
    {
        SetProgressGaugeFactory([this](const CString&, int, int) { return std::make_unique<ScriptedGauge>(log); });
        gauge = std::make_unique<CProgressGauge>(u"Test");
    }
    ~GaugeFixture() { SetProgressGaugeFactory(nullptr); }
    bool Showed(const std::string& text) const
    {
        return std::find(log.texts.begin(), log.texts.end(), text) != log.texts.end();
    }

    ScriptedGauge::Log log;
    std::unique_ptr<CProgressGauge> gauge;
};

// True when the call fails the check whose text is given (the internal
// error is raised without the reporter's handling).
inline bool FailsCheck(const std::function<void()>& use, const std::string& text)
{
    plotix_err::CErrorReporter::Instance();  // made first, since making it installs its handler
    shr::InternalErrorHandlerFn previous = shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
    shr::g_Logger.Enable(true);
    shr::g_Logger.ClearBufferedMessages();
    bool failed = false;
    try {
        use();
    } catch (const shr::InternalErrorException&) {
        failed = shr::g_Logger.GetBufferedMessages().ToUtf8().find(text) != std::string::npos;
    }
    shr::CSystemInfo::Instance().InternalErrorHandler(std::move(previous));
    return failed;
}

// Chains as lists of points, for comparisons.
using Chain = std::vector<std::pair<int, int>>;

inline Chain Points(const CVectorResultItem& item)
{
    Chain c;
    for (const CPoint& p : item.m_points.vec()) c.emplace_back(p.x, p.y);
    return c;
}

// Every slot, with an empty chain standing for a null slot.
inline std::vector<Chain> Slots(const CVectorResultList& list)
{
    std::vector<Chain> out;
    for (int k = 0; k < list.GetCount(); ++k) out.push_back(list.GetAt(k) ? Points(*list.GetAt(k)) : Chain{});
    return out;
}

inline CVectorResultItem* MakeChain(const Chain& points)
{
    auto* item = new CVectorResultItem;
    for (auto [x, y] : points) item->m_points.Add(CPoint(x, y));
    return item;
}

inline void Fill(CVectorResultList& list, const std::vector<Chain>& chains)
{
    for (const Chain& c : chains) list.Add(c.empty() ? nullptr : MakeChain(c));
}

// A document with undo on (20 levels) and a layer, for the tests of the
// commands that change images; Steps counts its undo steps and UndoOne
// undoes the newest.
class RasterDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.SetSettingInt(u"Settings", u"Undo levels", 20);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
    }
    void TearDown() override
    {
        doc.reset();
        SetDocSettings(nullptr);
    }
    int Steps() { return static_cast<int>(doc->GetUndoList().GetCount()); }
    void UndoOne()
    {
        std::unique_ptr<CUndo> step(doc->GetUndoList().RemoveHead());
        step->Perform(*doc, nullptr, CUndo::PERFORM_UNDO);
    }

    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
};
