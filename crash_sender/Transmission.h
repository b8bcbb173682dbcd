// One attempt to send the report: pack the report files, encode the form,
// find the first report server that answers the hello request, post the
// form there and read the server's verdict.
//
// The protocol: GET <url>?hello must answer a body holding
// "<!--vti-hello-->"; the POST of the form (fields TheFile, Product,
// Version, Submit) is answered by a body holding
// "<!--vti-success-start-->" or "<!--vti-error-start-->" followed by the
// server's message up to the next "<".
#pragma once

#include "SenderState.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CHttpUtil;

namespace vtcrash {

class SenderUi;

struct Verdict {
    enum Kind { Unreadable, Success, Refused };
    Kind kind = Unreadable;
    std::string message;
};

extern const char kHelloMarker[];
extern const char kSuccessMarker[];
extern const char kErrorMarker[];

// The server's verdict on a post; the success marker is looked for first.
Verdict ReadVerdict(const char* body, std::size_t length);

// True when a hello reply holds the hello marker.
bool IsHelloReply(const char* body, std::size_t length);

class ReportTransmission {
public:
    ReportTransmission(SenderState& state, SenderUi& ui, CHttpUtil& http) : m_state(state), m_ui(ui), m_http(http) {}

    // One attempt; true when the server confirmed the report.
    bool DoSendRerport();
    // Packs the included report files into a new temporary archive.
    bool ZipUpFiles();
    // True when the server of the current slot answered the hello request;
    // its session then stays open.
    bool VerifyServer();

    static bool HttpProgress(void* user, int status, const char* text, std::int64_t done, std::int64_t total);
    static bool ZipProgress(void* user, const QString& text, std::int64_t total, std::int64_t done);

private:
    void Show(const QString& text);
    void AppendErrorLine(bool breakBeforeReason);

    SenderState& m_state;
    SenderUi& m_ui;
    CHttpUtil& m_http;
};

}  // namespace vtcrash
