/*
 * Turns calls and answers into little-endian payloads and back, and moves them over a stream
 * socket behind a 4-byte count. A call goes through EncodeCall and WriteMessage at one end and
 * ReadMessage and DecodeCall at the other, and its answer returns the same way. The Put functions
 * and Reader describe one layout from two sides, so a change to either needs its match in the
 * other. Nothing is kept between calls; failures come back as false with a text.
 */
#include <relievowire/RelvWire.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relv {

namespace {

// The leading tag lets each decoder refuse the other kind of message.
enum : std::uint32_t { kCallTag = 0x4C4C4143u /* "CALL" */, kAnswerTag = 0x52534E41u /* "ANSR" */ };

// Shifting makes the order independent of the machine: 0x12345678 goes out as 78 56 34 12.
void Put32(Bytes& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A null text is the count 0xFFFFFFFF with nothing after it, distinct from an empty text, whose
// count is 0. Counts are 16-bit units, not characters or bytes, and the limit kMaxTextUnits is
// applied by the reader.
void PutText(Bytes& out, const std::u16string& s, bool null)
{
    if (null) {
        Put32(out, 0xFFFFFFFFu);
        return;
    }
    Put32(out, static_cast<std::uint32_t>(s.size()));
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

// The 2-byte type decides what follows: 8 bytes for a double, a counted text, nothing for an empty
// value, otherwise the 4 bytes of i. Long 3 becomes 03 00 03 00 00 00. A type with another payload
// needs its own case here and in Reader::Var.
void PutVariant(Bytes& out, const Variant& v)
{
    out.push_back(static_cast<std::uint8_t>(v.vt));
    out.push_back(static_cast<std::uint8_t>(v.vt >> 8));
    switch (v.vt) {
    case VT_R8: {
        std::uint64_t bits;
        // Copying the bits keeps every double exact, including negative zero and NaN. The low half
        // goes first, so 1.0 is sent as 0 and then 0x3FF00000.
        std::memcpy(&bits, &v.d, sizeof bits);
        Put32(out, static_cast<std::uint32_t>(bits));
        Put32(out, static_cast<std::uint32_t>(bits >> 32));
        break;
    }
    case VT_BSTR: PutText(out, v.s, v.nullText); break;
    case VT_EMPTY: break;
    default: Put32(out, static_cast<std::uint32_t>(v.i)); break;
    }
}

// Reads from a payload; every read checks what remains.
class Reader {
public:
    // Only pointers are kept, so the payload must outlive the reader.
    Reader(const std::uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}

    bool U16(std::uint16_t& v)
    {
        if (m_end - m_p < 2) return Fail("the message ends early");
        v = static_cast<std::uint16_t>(m_p[0] | m_p[1] << 8);
        m_p += 2;
        return true;
    }
    bool U32(std::uint32_t& v)
    {
        if (m_end - m_p < 4) return Fail("the message ends early");
        v = static_cast<std::uint32_t>(m_p[0]) | static_cast<std::uint32_t>(m_p[1]) << 8 |
            static_cast<std::uint32_t>(m_p[2]) << 16 | static_cast<std::uint32_t>(m_p[3]) << 24;
        m_p += 4;
        return true;
    }
    bool Text(std::u16string& s, bool& null)
    {
        std::uint32_t n;
        if (!U32(n)) return false;
        // The null marker is tested before the cap, which it would otherwise exceed.
        null = n == 0xFFFFFFFFu;
        s.clear();
        if (null) return true;
        if (n > kMaxTextUnits) return Fail("a text is longer than " + std::to_string(kMaxTextUnits) + " units");
        // Halving what remains, and not doubling n, avoids overflow, and checking before the
        // resize means that a count larger than the message allocates nothing.
        if (static_cast<std::size_t>(m_end - m_p) / 2 < n) return Fail("the message ends early");
        s.resize(n);
        for (std::uint32_t k = 0; k < n; ++k) s[k] = static_cast<char16_t>(m_p[2 * k] | m_p[2 * k + 1] << 8);
        m_p += 2 * static_cast<std::size_t>(n);
        return true;
    }
    bool Var(Variant& v)
    {
        std::uint16_t vt;
        if (!U16(vt)) return false;
        // Starting afresh clears fields that the type read next does not fill.
        v = Variant();
        v.vt = static_cast<VarType>(vt);
        switch (vt) {
        case VT_EMPTY: return true;
        case VT_R8: {
            std::uint32_t lo, hi;
            if (!U32(lo) || !U32(hi)) return false;
            const std::uint64_t bits = static_cast<std::uint64_t>(hi) << 32 | lo;
            std::memcpy(&v.d, &bits, sizeof bits);
            return true;
        }
        case VT_BSTR: return Text(v.s, v.nullText);
        case VT_I4:
        case VT_INT:
        case VT_BOOL:
        case VT_ERROR:
        case VT_DISPATCH: {
            std::uint32_t raw;
            if (!U32(raw)) return false;
            v.i = static_cast<std::int32_t>(raw);
            if (vt == VT_BOOL && v.i != 0 && v.i != -1) return Fail("a Boolean is neither -1 nor 0");
            return true;
        }
        default: return Fail("unknown argument type " + std::to_string(vt));
        }
    }
    // Called last, so that a payload with bytes left over is refused and not half understood.
    bool Done()
    {
        if (m_p != m_end) return Fail("the message has bytes after its end");
        return true;
    }
    // Keeps the first reason, the one nearest the cause, and answers false so that it can end a
    // condition.
    bool Fail(std::string why)
    {
        if (m_error.empty()) m_error = std::move(why);
        return false;
    }
    const std::string& Error() const { return m_error; }

private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
    std::string m_error;
};

}  // namespace

std::string StatusMessage(std::int32_t status)
{
    switch (status) {
    case S_OK_STATUS: return "The operation completed successfully.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case E_HANDLE_STATUS: return "The handle is invalid.";
    case E_INVALIDARG_STATUS: return "The parameter is incorrect.";
    case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients.";
    case RPC_E_INVALID_DATA: return "Received data is invalid.";
    case RPC_E_TIMEOUT: return "This operation returned because the timeout period expired.";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_SERVER_EXEC_FAILURE: return "Server execution failed";
    default: {
        char text[40];
        // The cast prints negative codes as eight hex digits: -1 gives 0xffffffff.
        std::snprintf(text, sizeof text, "Unknown error 0x%08x", static_cast<unsigned>(status));
        return text;
    }
    }
}

Bytes EncodeCall(const Call& call)
{
    Bytes out;
    Put32(out, kCallTag);
    Put32(out, call.object);
    Put32(out, call.entry);
    Put32(out, static_cast<std::uint32_t>(call.args.size()));
    for (const Variant& v : call.args) PutVariant(out, v);
    return out;
}

// The result is written on failures too, since the decoder expects one. A success without
// description or result takes 14 bytes: tag, status, zero count and type.
Bytes EncodeAnswer(const Answer& answer)
{
    Bytes out;
    Put32(out, kAnswerTag);
    Put32(out, static_cast<std::uint32_t>(answer.status));
    PutText(out, answer.description, false);
    PutVariant(out, answer.result);
    return out;
}

bool DecodeCall(const std::uint8_t* data, std::size_t size, Call& call, std::string& error)
{
    Reader r(data, size);
    std::uint32_t tag = 0, count = 0;
    call = Call();
    // The chain stops at the first false. In "test || r.Fail(...)" a failed test records its
    // reason and turns the whole chain false.
    bool ok = r.U32(tag) && (tag == kCallTag || r.Fail("not a call")) && r.U32(call.object) && r.U32(call.entry) &&
              r.U32(count) && (count <= kMaxArguments || r.Fail("more than " + std::to_string(kMaxArguments) + " arguments"));
    if (ok) {
        // Resized only once the count is known to be at most kMaxArguments. After a later failure
        // the call may be partly filled, so it counts only when the answer is true.
        call.args.resize(count);
        for (Variant& v : call.args)
            if (!(ok = r.Var(v))) break;
    }
    ok = ok && r.Done();
    if (!ok) error = "Bad call: " + r.Error();
    return ok;
}

bool DecodeAnswer(const std::uint8_t* data, std::size_t size, Answer& answer, std::string& error)
{
    Reader r(data, size);
    std::uint32_t tag = 0, status = 0;
    bool null = false;
    answer = Answer();
    const bool ok = r.U32(tag) && (tag == kAnswerTag || r.Fail("not an answer")) && r.U32(status) &&
                    r.Text(answer.description, null) && r.Var(answer.result) && r.Done();
    // Set even when decoding failed, and then 0 if the status was never reached, so the return
    // value must be checked first. A null description arrives as an empty one.
    answer.status = static_cast<std::int32_t>(status);
    if (!ok) error = "Bad answer: " + r.Error();
    return ok;
}

namespace {

// A positive result can also mean a hangup or an error; the recv that follows tells which. An
// interrupted wait starts again with the full timeout.
bool WaitReadable(int fd, int timeoutMs, std::string& error)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, timeoutMs);
        if (n > 0) return true;
        if (n == 0) {
            error = "the server did not answer in time";
            return false;
        }
        if (errno != EINTR) {
            error = std::string("the connection failed: ") + std::strerror(errno);
            return false;
        }
    }
}

// A stream may deliver a message in pieces, so this loops until n bytes are in. The timeout covers
// each wait and not the whole, so a slow sender can take longer in total. With n = 0 it succeeds
// without touching the socket.
bool ReadAll(int fd, std::uint8_t* p, std::size_t n, std::string& error, int timeoutMs, bool* closed)
{
    while (n > 0) {
        if (!WaitReadable(fd, timeoutMs, error)) return false;
        const ssize_t got = ::recv(fd, p, n, 0);
        // As n is above 0 here, a result of 0 means that the peer closed. The flag is also set
        // when that happens in the middle of a message.
        if (got == 0) {
            if (closed) *closed = true;
            error = "the connection was closed";
            return false;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::string("the connection failed: ") + std::strerror(errno);
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

// Count and payload share one buffer, and the loop resumes after partial sends. After a failure
// part of the message may already be out, so the stream no longer stands at a message boundary.
bool WriteMessage(int fd, const Bytes& payload, std::string& error)
{
    Bytes out;
    out.reserve(payload.size() + 4);
    Put32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    std::size_t done = 0;
    while (done < out.size()) {
        // With MSG_NOSIGNAL a vanished peer gives an error here and not a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string("the connection failed: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadMessage(int fd, Bytes& payload, std::string& error, int timeoutMs, bool* closed)
{
    if (closed) *closed = false;
    std::uint8_t head[4];
    if (!ReadAll(fd, head, 4, error, timeoutMs, closed)) return false;
    const std::uint32_t n = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                            static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    // Checked before the resize, so the count cannot demand a huge buffer. The refused bytes stay
    // in the socket, so the next read would take them for a count.
    if (n > kMaxMessageBytes) {
        error = "a message of " + std::to_string(n) + " bytes is beyond the limit";
        return false;
    }
    payload.resize(n);
    return ReadAll(fd, payload.data(), n, error, timeoutMs, closed);
}

std::string Describe(const Variant& v)
{
    char text[64];
    switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I4: return "I4 " + std::to_string(v.i);
    case VT_INT: return "INT " + std::to_string(v.i);
    case VT_BOOL: return "BOOL " + std::to_string(v.i);
    case VT_DISPATCH: return "DISPATCH " + std::to_string(static_cast<std::uint32_t>(v.i));
    case VT_ERROR: std::snprintf(text, sizeof text, "ERROR 0x%08x", static_cast<unsigned>(v.i)); return text;
    // 17 significant digits identify any double exactly: 2.5 prints as 2.5, but 0.1 as
    // 0.10000000000000001.
    case VT_R8: std::snprintf(text, sizeof text, "R8 %.17g", v.d); return text;
    case VT_BSTR: {
        if (v.nullText) return "BSTR null";
        std::string s = "BSTR \"";
        // Each unit outside ASCII becomes one question mark, so a surrogate pair shows two.
        for (char16_t c : v.s) s += c < 0x80 ? static_cast<char>(c) : '?';
        return s + "\"";
    }
    }
    return "?";
}

// The suffix follows the whole name, extension included: "a.grd" gives "a.grd-contour.gpkg".
std::string GridMapFile(const std::string& grid, std::uint32_t shapesEntry)
{
    switch (shapesEntry) {
    case shapes::AddContourMap: return grid + "-contour.gpkg";
    case shapes::AddImageMap: return grid + "-image.tif";
    case shapes::AddReliefMap: return grid + "-relief.tif";
    default: return {};
    }
}

}  // namespace relv
