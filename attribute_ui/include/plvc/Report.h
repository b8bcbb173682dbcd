// A report window that the program writes while it computes: text through
// the 8-bit output stream (operator<<) or printf-style calls, with bold,
// italic, underline, sub- and superscript, colour, font, height, tab stops
// and date and time stamps. Each CReport opens one window (CReportDoc,
// CReportFrame, CReportView); the user may read, edit, find, print, save
// and close it at any time. Once the user closed it, every call does
// nothing and the getters answer 0; once the program released the report,
// the window belongs to the user.
//
// Stream text reaches the window at a flush (std::endl, std::flush), after
// 127 buffered characters, before any formatting or printf call, and when
// the report is released; AppendText does not flush it first. The stream's
// bytes are UTF-8 (a byte that is not part of a UTF-8 character is taken as
// Windows-1252); a character is never split between two appends.
//
// Formats are taken from the program's own text: outside text goes in as
// an argument to "%s", never as the format.
#pragma once

#include <mfc/CString.h>
#include <mfc/Format.h>
#include <mfc/Geometry.h>
#include <mfcwnd/RichEdit.h>

#include <ostream>
#include <streambuf>
#include <vector>

namespace plvc {

class CReport;
class CReportDoc;
class CReportFrame;
class CReportView;

class CReportBuf : public std::basic_streambuf<char> {
public:
    CReportBuf();
    CReportBuf(const CReportBuf& other);
    CReportBuf& operator=(const CReportBuf& other);
    ~CReportBuf() override;

    void SetReport(CReport* report) { m_report = report; }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int sync() override;

private:
    // Appends the characters buffered so far.
    void Flush();

    static constexpr int kCapacity = 128;
    char16_t m_buffer[kCapacity] = {};
    int m_count = 0;
    CReport* m_report = nullptr;
    mfc::Utf8Or1252Decoder m_decoder;
};

class CReport : public std::basic_ostream<char> {
public:
    // Opens a report window: moved to the rectangle when it is not empty,
    // shown when `show` is set.
    CReport(const CRect& rect, bool show);
    CReport();
    ~CReport() override;
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;

    // Appends at the end in the current character format; a line feed gets
    // a carriage return before it unless one is there.
    void AppendText(const char16_t* text);
    void AppendText(char16_t c);

    // Formats with the string of that id (the application's, then this
    // library's) and appends; nothing happens without such a string. Text
    // longer than 8191 characters is an internal error.
    template <typename... Args>
    void Printf(UINT id, const Args&... args)
    {
        const mfc::FormatArg list[] = {mfc::FormatArg(0), mfc::FormatArg(args)...};
        PrintfIdArgs(id, list + 1, sizeof...(Args));
    }
    template <typename... Args>
    void Printf(const char16_t* format, const Args&... args)
    {
        const mfc::FormatArg list[] = {mfc::FormatArg(0), mfc::FormatArg(args)...};
        PrintfArgs(format, list + 1, sizeof...(Args));
    }

    void Bold(bool on);
    void Italicize(bool on);
    void Underline(bool on);
    // Height 3/4 and the baseline lowered (raised) by a quarter of the height.
    void Subscript();
    void Superscript();
    // A null or empty face is an internal error; the face keeps 31 characters.
    void SetFont(const char16_t* face, BYTE charSet, BYTE pitchAndFamily);
    // Twips; a height below 1 is an internal error.
    void SetTextHeight(int height);
    int GetTextHeight();
    // Setting a colour ends the automatic colour.
    void SetTextColor(COLORREF color);
    COLORREF GetTextColor();
    void SetTextBaseline(int offset);
    int GetTextBaseline();
    // The first 32 positions (twips) become the current paragraph's tab stops.
    void SetTabStops(const int* positions, int count);
    // Applies at once, without flushing the stream.
    void SetParaFormat(const PARAFORMAT& format);
    // The paragraph format of the view's selection; null without a view.
    PARAFORMAT* GetParaFormat();
    // The current date or time (without seconds) in the user's locale, with
    // the picture (null: the locale's own form).
    void InsertDate(const char16_t* picture);
    void InsertTime(const char16_t* picture);
    void SaveState();
    void RestoreState();
    // 0 rich text, otherwise plain text: the type Save As offers first.
    void SetDefaultSaveType(int type);
    void SetFileTitle(const char16_t* title);

    virtual void ShowWindow();
    virtual void HideWindow();
    virtual bool IsVisible();
    bool WindowExists();

    CReportDoc* GetDocument() const { return m_pDoc; }
    CReportView* GetView() const { return m_pView; }
    CReportFrame* GetFrame() const { return m_pFrame; }

protected:
    friend class CReportDoc;
    // The user closed the window: output is dropped from now on.
    virtual void OnClose();
    // One formatting attempt with a buffer of `size` characters (room for
    // size - 1): false when the text does not fit; otherwise the stream is
    // flushed and the text appended.
    bool InternalPrintf(int size, const char16_t* format, const mfc::FormatArg* args, std::size_t count);
    void SetEffect(DWORD mask, bool on);

private:
    friend class CReportBuf;
    void Open(const CRect& rect, bool show);
    void PrintfArgs(const char16_t* format, const mfc::FormatArg* args, std::size_t count);
    void PrintfIdArgs(UINT id, const mfc::FormatArg* args, std::size_t count);
    // Applies the view's current character format to the caret.
    void ApplyCurrentFormat();
    void InsertStamp(bool date, const char16_t* picture);

    CReportBuf m_buf;
    CReportDoc* m_pDoc = nullptr;
    CReportView* m_pView = nullptr;
    CReportFrame* m_pFrame = nullptr;
    std::vector<CHARFORMATW> m_charStack;
    std::vector<PARAFORMAT> m_paraStack;
};

}  // namespace plvc
