/*
 * Writes formatted text into a rich edit window that stays open for the user after the report
 * object is gone. Streamed bytes are decoded and collected in CReportBuf, which passes them to
 * AppendText; Printf output and date stamps go there directly. The current character format lives
 * in the view as m_charFormat and is applied with each append, so whatever changes it first
 * flushes the buffer, or waiting text would take on the new look. When the user closes the window,
 * OnClose clears the three window pointers, and later calls do nothing or return a neutral value.
 */
#include <plvc/Report.h>
#include <plvc/ReportDoc.h>

#include "LocalUtil.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/Resources.h>

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <string>

namespace plvc {

namespace {

constexpr const char16_t* kSource = u"Report";

// The buffer sizes Printf tries, in characters.
constexpr int kFirstPrintfBuffer = 256;
// The longest Printf result is one character less than this, since the size counts a terminator.
constexpr int kLastPrintfBuffer = 8192;
// Date and time text is formatted into this many characters.
constexpr int kStampBuffer = 80;

// 3/4 of a height, rounded half away from zero.
LONG ThreeQuarters(LONG h) { return static_cast<LONG>(std::lround(h * 0.75)); }

// The module whose menu and keys the report window loads.
HINSTANCE ReportModule() { return AfxRegisterModule("PlvComLib4u"); }

// The report template of the application, made the first time.
CDocTemplate* ReportTemplate(CWinApp& app)
{
    // A template is recognised by both its resource id and its document class, so a second report
    // finds the first one's template and adds none.
    for (const auto& t : app.GetDocTemplates())
        if (t->GetResourceId() == IDR_REPORT && t->GetDocClass() == RUNTIME_CLASS(CReportDoc)) return t.get();
    auto* tmpl = new CMultiDocTemplate(IDR_REPORT, RUNTIME_CLASS(CReportDoc), RUNTIME_CLASS(CReportFrame),
                                       RUNTIME_CLASS(CReportView));
    app.AddDocTemplate(tmpl);
    return tmpl;
}

// A Windows date or time picture in Qt's pattern letters: "tt" and "t"
// (the AM/PM marker) become "AP"; the other letters mean the same.
QString QtPicture(const char16_t* picture)
{
    QString out;
    const QString in = QString::fromUtf16(picture);
    // Text between single quotes is literal and keeps its t. "hh:mm tt" becomes "hh:mm AP", while
    // the quoted t in "h 't'" is left alone. A doubled quote flips the flag twice and so changes
    // nothing.
    bool quoted = false;
    for (int i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == 't') {
            while (i + 1 < in.size() && in[i + 1] == 't') ++i;
            out += QStringLiteral("AP");
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

// --- the stream buffer

CReportBuf::CReportBuf() = default;

CReportBuf::CReportBuf(const CReportBuf& other)
    : std::basic_streambuf<char>(other), m_count(other.m_count), m_report(other.m_report), m_decoder(other.m_decoder)
{
    // The buffer is an array and is copied by hand. The report pointer is shared and not owned,
    // and the decoder is copied because it may hold the start of an unfinished character.
    std::copy_n(other.m_buffer, kCapacity, m_buffer);
}

CReportBuf& CReportBuf::operator=(const CReportBuf& other)
{
    if (this == &other) return *this;
    std::basic_streambuf<char>::operator=(other);
    std::copy_n(other.m_buffer, kCapacity, m_buffer);
    m_count = other.m_count;
    m_report = other.m_report;
    m_decoder = other.m_decoder;
    return *this;
}

CReportBuf::~CReportBuf() { sync(); }

// Takes one byte at a time. The decoder may hold a byte back and return no units until the
// character is complete, so a call can succeed without storing anything.
CReportBuf::int_type CReportBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::u16string units;
    m_decoder.Put(static_cast<unsigned char>(traits_type::to_char_type(c)), units);
    // a character (one or two units) is never split between two appends
    if (!units.empty() && m_count + static_cast<int>(units.size()) > kCapacity - 1) Flush();
    for (char16_t u : units) m_buffer[m_count++] = u;
    return traits_type::not_eof(c);
}

CReportBuf::int_type CReportBuf::underflow() { return traits_type::eof(); }

int CReportBuf::sync()
{
    // a flush asked for ends a character left open: its bytes are Windows-1252
    std::u16string rest;
    // Finish can hand out units for bytes still held back, so it has to run before the last Flush.
    m_decoder.Finish(rest);
    for (char16_t u : rest) {
        if (m_count >= kCapacity - 1) Flush();
        m_buffer[m_count++] = u;
    }
    Flush();
    return 0;
}

void CReportBuf::Flush()
{
    if (m_count > 0) {
        const std::u16string text(m_buffer, static_cast<std::size_t>(m_count));
        // The count is reset before the text is handed over, so an exception or a nested flush in
        // AppendText cannot send the same text twice.
        m_count = 0;
        if (m_report) m_report->AppendText(text.c_str());
    }
}

// --- the report

CReport::CReport(const CRect& rect, bool show) : std::basic_ostream<char>(&m_buf) { Open(rect, show); }

CReport::CReport() : std::basic_ostream<char>(&m_buf) { Open(CRect(0, 0, 0, 0), true); }

// Creates the document, view and frame through the template, ties them to this object and sets the
// starting format. The window is opened hidden and is shown at the end if asked for, so the user
// does not see it move or change.
void CReport::Open(const CRect& rect, bool show)
{
    m_buf.SetReport(this);
    CWinApp* app = AfxGetApp();
    if (!app) InternalError(kSource, __LINE__);
    CDocTemplate* tmpl = ReportTemplate(*app);

    // Both application-wide settings are saved and put back around the call: opening a document
    // can change the user control flag, and the menu and keys have to be loaded from the report
    // module.
    const BOOL userCtrl = AfxOleGetUserCtrl();
    const HINSTANCE resources = AfxGetResourceHandle();
    AfxSetResourceHandle(ReportModule());
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, FALSE);
    AfxSetResourceHandle(resources);
    AfxOleSetUserCtrl(userCtrl);

    auto* reportDoc = dynamic_cast<CReportDoc*>(doc);
    if (!reportDoc) InternalError(kSource, __LINE__);
    auto* view = reportDoc->GetViews().empty() ? nullptr : dynamic_cast<CReportView*>(reportDoc->GetViews().front());
    if (!view) InternalError(kSource, __LINE__);
    auto* frame = dynamic_cast<CReportFrame*>(view->GetParentFrame());
    if (!frame) InternalError(kSource, __LINE__);
    m_pDoc = reportDoc;
    m_pView = view;
    m_pFrame = frame;
    // The link back lets the document tell this report when its window closes.
    reportDoc->m_pReport = this;

    // An empty rectangle, as the default constructor passes, leaves the frame at its default
    // place.
    if (!rect.IsRectEmpty()) {
        frame->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height());
        frame->UpdateWindow();
    }
    CHARFORMATW& cf = view->m_charFormat;
    cf = CHARFORMATW{};
    cf.cbSize = sizeof cf;
    // The mask names the attributes that take effect when the format is applied. Bold, italic and
    // underline are in it, so a cleared effect bit really turns the effect off in new text.
    cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE |
                CFM_STRIKEOUT | CFM_PROTECTED;
    cf.dwEffects = CFE_AUTOCOLOR;
    // Heights are in twips, 20 to the point, so 200 / 20 = 10.
    cf.yHeight = 200;  // 10 points
    std::char_traits<char16_t>::copy(cf.szFaceName, u"Arial", 5);
    view->SetDefCharFormat(cf);
    if (show) ShowWindow();
}

CReport::~CReport()
{
    // what is still buffered comes first, so that the user sees the top of the whole report
    m_buf.pubsync();
    // Must follow the flush above. The buffer's own destructor syncs once more, and without a
    // report that last flush goes nowhere.
    m_buf.SetReport(nullptr);
    if (m_pView) {
        CRichEditCtrl& ctrl = m_pView->GetRichEditCtrl();
        ctrl.SetSel(0, 0);
        ctrl.ScrollCaret();
    }
    if (m_pDoc) {
        if (m_pDoc->m_pReport == this) {
            // The window may live on, so the document must not keep a pointer to a destroyed
            // report.
            m_pDoc->m_pReport = nullptr;
        } else {
            // a destructor may not throw: the internal error is reported and the release goes on
            try {
                InternalError(kSource, __LINE__);
            } catch (const shr::Exception&) {
                shr::g_Logger.SendVA(shr::LOG_ERROR, u"Report: the window belongs to another report");
            }
        }
    }
}

void CReport::AppendText(char16_t c)
{
    const char16_t text[2] = {c, u'\0'};
    AppendText(text);
}

// Appends at the end of the text in the current format and scrolls it into view. Any selection the
// user has made is lost, because the insertion works through the selection.
void CReport::AppendText(const char16_t* text)
{
    if (!m_pView || !text) return;
    CRichEditCtrl& ctrl = m_pView->GetRichEditCtrl();
    const long end = m_pView->GetTextLength();
    ctrl.SetSel(end, end);
    ApplyCurrentFormat();
    std::u16string copy;
    for (const char16_t* p = text; *p; ++p) {
        // The control gets CR LF line ends: "a\nb" becomes "a\r\nb", and an existing "\r\n" within
        // the text is not doubled.
        if (*p == u'\n' && (p == text || p[-1] != u'\r')) copy += u'\r';
        copy += *p;
    }
    // what the program writes is no edit of the user's: it does not make the
    // window ask to be saved
    const BOOL modified = ctrl.GetModify();
    // FALSE keeps the insertion out of the undo list, so the user cannot undo the program's text.
    ctrl.ReplaceSel(copy.c_str(), FALSE);
    ctrl.SetModify(modified);
    ctrl.ScrollCaret();
}

void CReport::ApplyCurrentFormat() { m_pView->SetCharFormat(m_pView->m_charFormat); }

bool CReport::InternalPrintf(int size, const char16_t* format, const mfc::FormatArg* args, std::size_t count)
{
    CString text;
    text.FormatArgs(format, args, count);
    // The text is already complete here; size is only a limit. A text of 300 characters fails at
    // 256 and passes at 512.
    if (text.GetLength() > size - 1) return false;
    // Streamed text still in the buffer was written earlier and has to appear before this text.
    m_buf.pubsync();
    AppendText(text.GetString());
    return true;
}

void CReport::PrintfArgs(const char16_t* format, const mfc::FormatArg* args, std::size_t count)
{
    if (!m_pView || !format) return;
    // Tries 256, 512 and so on up to 8192. A result of 8192 characters or more fits none of them
    // and ends in the internal error.
    for (int size = kFirstPrintfBuffer; size <= kLastPrintfBuffer; size *= 2)
        if (InternalPrintf(size, format, args, count)) return;
    InternalError(kSource, __LINE__);
}

void CReport::PrintfIdArgs(UINT id, const mfc::FormatArg* args, std::size_t count)
{
    CString format;
    // The string is looked for first in the current resources and then in the library's own; if
    // neither has the id, nothing is printed.
    if (!format.LoadString(id) && !LookupLibraryString(id, format)) return;
    PrintfArgs(format.GetString(), args, count);
}

// --- character formats

void CReport::SetEffect(DWORD mask, bool on)
{
    m_buf.pubsync();
    if (!m_pView) return;
    DWORD& effects = m_pView->m_charFormat.dwEffects;
    effects = on ? (effects | mask) : (effects & ~mask);
}

void CReport::Bold(bool on) { SetEffect(CFE_BOLD, on); }
void CReport::Italicize(bool on) { SetEffect(CFE_ITALIC, on); }
void CReport::Underline(bool on) { SetEffect(CFE_UNDERLINE, on); }

// Makes the text smaller and lowers it by a quarter of its height: 200 becomes 150 with offset
// -50. A second call starts from there and gives 113 and -87, so steps add up; SaveState before
// and RestoreState after bring back the normal format.
void CReport::Subscript()
{
    m_buf.pubsync();
    if (!m_pView) return;
    CHARFORMATW& cf = m_pView->m_charFormat;
    const LONG h = cf.yHeight;
    cf.yHeight = ThreeQuarters(h);
    cf.yOffset -= h / 4;
}

void CReport::Superscript()
{
    m_buf.pubsync();
    if (!m_pView) return;
    CHARFORMATW& cf = m_pView->m_charFormat;
    const LONG h = cf.yHeight;
    cf.yHeight = ThreeQuarters(h);
    // Both changes use the height from before the call: 200 gives height 150 and offset +50.
    cf.yOffset += h / 4;
}

void CReport::SetFont(const char16_t* face, BYTE charSet, BYTE pitchAndFamily)
{
    if (!face || !*face) InternalError(kSource, __LINE__);
    m_buf.pubsync();
    if (!m_pView) return;
    CHARFORMATW& cf = m_pView->m_charFormat;
    // LF_FACESIZE is 32, so a longer name is cut to 31 characters. With the fill below, the name
    // is terminated and nothing of the old one remains.
    const std::size_t n = std::min<std::size_t>(std::char_traits<char16_t>::length(face), LF_FACESIZE - 1);
    std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), u'\0');
    std::char_traits<char16_t>::copy(cf.szFaceName, face, n);
    cf.bCharSet = charSet;
    cf.bPitchAndFamily = pitchAndFamily;
}

void CReport::SetTextHeight(int height)
{
    if (height < 1) InternalError(kSource, __LINE__);
    m_buf.pubsync();
    if (m_pView) m_pView->m_charFormat.yHeight = height;
}

int CReport::GetTextHeight()
{
    m_buf.pubsync();
    return m_pView ? m_pView->m_charFormat.yHeight : 0;
}

void CReport::SetTextColor(COLORREF color)
{
    m_buf.pubsync();
    if (!m_pView) return;
    m_pView->m_charFormat.crTextColor = color;
    // While the automatic colour bit is set the control ignores crTextColor, so it has to be
    // cleared for the colour to show.
    m_pView->m_charFormat.dwEffects &= ~CFE_AUTOCOLOR;
}

COLORREF CReport::GetTextColor()
{
    m_buf.pubsync();
    return m_pView ? m_pView->m_charFormat.crTextColor : 0;
}

void CReport::SetTextBaseline(int offset)
{
    m_buf.pubsync();
    if (m_pView) m_pView->m_charFormat.yOffset = offset;
}

int CReport::GetTextBaseline()
{
    m_buf.pubsync();
    return m_pView ? m_pView->m_charFormat.yOffset : 0;
}

// --- paragraph formats

void CReport::SetTabStops(const int* positions, int count)
{
    m_buf.pubsync();
    if (!m_pView) return;
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_TABSTOPS;
    // A null array or a count of zero or less removes the tab stops, and a count above
    // MAX_TAB_STOPS is cut to it, which is also the size of rgxTabs.
    pf.cTabCount = static_cast<SHORT>(positions ? std::clamp(count, 0, MAX_TAB_STOPS) : 0);
    std::copy_n(positions ? positions : nullptr, pf.cTabCount, pf.rgxTabs);
    m_pView->SetParaFormat(pf);
}

void CReport::SetParaFormat(const PARAFORMAT& format)
{
    if (!m_pView) return;
    // The view takes a reference it may change, so it is given a copy and the caller's format
    // stays as it was.
    PARAFORMAT copy = format;
    m_pView->SetParaFormat(copy);
}

// The result points to data of the view and is null without a window; the caller must not delete
// it or keep it after the window closes.
PARAFORMAT* CReport::GetParaFormat() { return m_pView ? &m_pView->GetParaFormatSelection() : nullptr; }

// Pushes the character and paragraph formats together, so calls can be nested and each
// RestoreState undoes the latest one.
void CReport::SaveState()
{
    m_buf.pubsync();
    if (!m_pView) return;
    m_charStack.push_back(m_pView->m_charFormat);
    m_paraStack.push_back(m_pView->GetParaFormatSelection());
}

void CReport::RestoreState()
{
    m_buf.pubsync();
    if (!m_pView) return;
    if (!m_charStack.empty()) {
        // The character format is only stored and takes effect with the next append, while the
        // paragraph format below is sent to the control at once. With empty stacks neither
        // changes.
        m_pView->m_charFormat = m_charStack.back();
        m_charStack.pop_back();
    }
    if (!m_paraStack.empty()) {
        m_pView->SetParaFormat(m_paraStack.back());
        m_paraStack.pop_back();
    }
}

// --- date and time

void CReport::InsertStamp(bool date, const char16_t* picture)
{
    m_buf.pubsync();
    if (!m_pView) return;
    const QLocale locale = QLocale::system();
    QString text;
    if (date)
        text = picture ? locale.toString(QDate::currentDate(), QtPicture(picture)) : locale.toString(QDate::currentDate(), QLocale::ShortFormat);
    else
        text = picture ? locale.toString(QTime::currentTime(), QtPicture(picture)) : locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    // A stamp of 80 characters or more is left out entirely, not cut short.
    if (text.isEmpty() || text.size() > kStampBuffer - 1) return;
    AppendText(text.toStdU16String().c_str());
}

void CReport::InsertDate(const char16_t* picture) { InsertStamp(true, picture); }
void CReport::InsertTime(const char16_t* picture) { InsertStamp(false, picture); }

// --- document and window

void CReport::SetDefaultSaveType(int type)
{
    if (m_pDoc) m_pDoc->m_nDefaultSaveType = type;
}

void CReport::SetFileTitle(const char16_t* title)
{
    if (!m_pDoc) return;
    m_pDoc->SetTitle(title);
    if (m_pFrame) m_pFrame->OnUpdateFrameTitle(TRUE);
}

void CReport::ShowWindow()
{
    if (m_pFrame) m_pFrame->ShowWindow(SW_SHOW);
}

void CReport::HideWindow()
{
    if (m_pFrame) m_pFrame->ShowWindow(SW_HIDE);
}

bool CReport::IsVisible() { return m_pFrame && m_pFrame->IsWindowVisible(); }

bool CReport::WindowExists() { return m_pFrame != nullptr; }

// Called by the document while it closes. This object stays valid without a window: the flushes
// still run, but AppendText drops their text.
void CReport::OnClose()
{
    m_pDoc = nullptr;
    m_pView = nullptr;
    m_pFrame = nullptr;
}

}  // namespace plvc
