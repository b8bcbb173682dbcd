// The automation marshalling between the program and its contouring
// server (relievo-server), shared by both ends: typed arguments, the call
// and answer messages, their framing and decoding, and the server's
// object model as numbered method tables.
//
// A message is a 32-bit little-endian byte count followed by that many
// bytes. A call names an object handle, an entry of the object's method
// table and its arguments; the answer carries a status (an automation
// status code, 0 for success), the server's description of a failure and
// one result. Objects are handles the server hands out; the application
// object is always handle 1.
//
// Both ends treat what they read as untrusted: counts and lengths are
// checked against caps and against what remains, and a message that does
// not decode gives an error text, never a crash.
//
// What is not here: the client's objects and bindings (RelvCom.h) and the
// server's model (relievo_server/RelvServer.h). A new operation is one entry at
// the end of its table below; both ends then know it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace relv {

using Bytes = std::vector<std::uint8_t>;

// Automation variant types that travel.
enum VarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,     // 32-bit long
    VT_R8 = 5,     // double
    VT_BSTR = 8,   // text, possibly null
    VT_DISPATCH = 9,  // an object handle (0: null object)
    VT_ERROR = 10,    // a status code; DISP_E_PARAMNOTFOUND marks a missing argument
    VT_BOOL = 11,     // -1 true, 0 false
    VT_INT = 22,      // int
};

// Automation status codes both ends use.
enum : std::int32_t {
    S_OK_STATUS = 0,
    DISP_E_MEMBERNOTFOUND = static_cast<std::int32_t>(0x80020003u),
    DISP_E_PARAMNOTFOUND = static_cast<std::int32_t>(0x80020004u),
    DISP_E_TYPEMISMATCH = static_cast<std::int32_t>(0x80020005u),
    DISP_E_EXCEPTION = static_cast<std::int32_t>(0x80020009u),
    DISP_E_BADPARAMCOUNT = static_cast<std::int32_t>(0x8002000Eu),
    E_HANDLE_STATUS = static_cast<std::int32_t>(0x80070006u),
    E_INVALIDARG_STATUS = static_cast<std::int32_t>(0x80070057u),
    RPC_E_DISCONNECTED = static_cast<std::int32_t>(0x80010108u),
    RPC_E_INVALID_DATA = static_cast<std::int32_t>(0x8001010Fu),
    RPC_E_TIMEOUT = static_cast<std::int32_t>(0x8001011Fu),
    REGDB_E_CLASSNOTREG = static_cast<std::int32_t>(0x80040154u),
    CO_E_SERVER_EXEC_FAILURE = static_cast<std::int32_t>(0x80080005u),
};

// The system's text of a status ("Unknown error 0x%08x" for others).
std::string StatusMessage(std::int32_t status);

struct Variant {
    VarType vt = VT_EMPTY;
    std::int32_t i = 0;     // VT_I4, VT_INT, VT_BOOL, VT_ERROR, VT_DISPATCH
    double d = 0;           // VT_R8
    std::u16string s;       // VT_BSTR
    bool nullText = false;  // VT_BSTR: a null text

    static Variant Long(std::int32_t v) { return Of(VT_I4, v); }
    static Variant Int(std::int32_t v) { return Of(VT_INT, v); }
    static Variant Double(double v)
    {
        Variant r = Of(VT_R8);
        r.d = v;
        return r;
    }
    static Variant Bool(bool v) { return Of(VT_BOOL, v ? -1 : 0); }
    static Variant Text(std::u16string v)
    {
        Variant r = Of(VT_BSTR);
        r.s = std::move(v);
        return r;
    }
    static Variant NullText()
    {
        Variant r = Of(VT_BSTR);
        r.nullText = true;
        return r;
    }
    static Variant Object(std::uint32_t handle) { return Of(VT_DISPATCH, static_cast<std::int32_t>(handle)); }
    // The marker of an omitted optional argument.
    static Variant Missing() { return Of(VT_ERROR, DISP_E_PARAMNOTFOUND); }
    static Variant Of(VarType type, std::int32_t value = 0)
    {
        Variant r;
        r.vt = type;
        r.i = value;
        return r;
    }
    bool IsMissing() const { return vt == VT_ERROR && i == DISP_E_PARAMNOTFOUND; }
    bool operator==(const Variant&) const = default;
};

// Caps of what either end accepts.
constexpr std::uint32_t kMaxMessageBytes = 1u << 20;
constexpr std::uint32_t kMaxArguments = 64;
constexpr std::uint32_t kMaxTextUnits = 32768;

struct Call {
    std::uint32_t object = 0;
    std::uint32_t entry = 0;
    std::vector<Variant> args;
};

struct Answer {
    std::int32_t status = S_OK_STATUS;
    std::u16string description;  // the server's words on a failure
    Variant result;
};

Bytes EncodeCall(const Call& call);
Bytes EncodeAnswer(const Answer& answer);
// The payload of one message (without its count); false with the reason.
bool DecodeCall(const std::uint8_t* data, std::size_t size, Call& call, std::string& error);
bool DecodeAnswer(const std::uint8_t* data, std::size_t size, Answer& answer, std::string& error);

// Framing over a connected stream socket. WriteMessage sends the count and
// the payload; ReadMessage reads one payload. Both give false with the
// reason on a closed or broken connection, a count beyond the cap or when
// nothing arrives within timeoutMs (negative: wait as long as it takes).
bool WriteMessage(int fd, const Bytes& payload, std::string& error);
bool ReadMessage(int fd, Bytes& payload, std::string& error, int timeoutMs = -1, bool* closed = nullptr);

// The description of a variant for logs and the diagnostic record:
// "I4 3", "R8 2.5", "INT 1", "BSTR \"a\"", "ERROR 0x80020004", ...
std::string Describe(const Variant& v);

// ---- the object model: the method tables

enum class ObjectKind : std::uint8_t { Application, Documents, PlotDoc, Windows, Window, Shapes, Map, Layers, Layer, Selection };

// The application object's handle.
constexpr std::uint32_t kApplicationHandle = 1;

namespace app {
enum : std::uint32_t {
    GetVersion = 0,   // -> BSTR
    PutVisible = 1,   // (BOOL)
    GetDocuments = 2, // -> DISPATCH Documents or null
    GetWindows = 3,   // -> DISPATCH Windows
    GridData = 4,     // 57 positional arguments -> BOOL
    Quit = 5,         // ()
    Diagnostics = 6,  // -> BSTR: the documents, visibility and calls (only with "--diagnostics")
};
constexpr std::uint32_t kGridDataArguments = 57;
}  // namespace app
namespace documents {
enum : std::uint32_t { Add = 0, Count = 1 };  // Add(I4 type) -> PlotDoc
}
namespace plotdoc {
enum : std::uint32_t { GetShapes = 0, GetSelection = 1 };
}
namespace windows {
enum : std::uint32_t { Item = 0 };  // Item(variant index) -> Window
}
namespace window {
enum : std::uint32_t { PutRedraw = 0 };  // (BOOL)
}
namespace shapes {
enum : std::uint32_t {
    AddBaseMap = 0,    // (BSTR path, BSTR options) -> Map
    AddPostMap = 1,    // (BSTR path, five I4) -> Map
    SelectAll = 2,     // ()
    Count = 3,         // -> I4
    AddContourMap = 4, // (BSTR grid) -> Map
    AddImageMap = 5,
    AddReliefMap = 6,
};
}
namespace map {
enum : std::uint32_t { GetLayers = 0 };
}
namespace layers {
enum : std::uint32_t { Item = 0 };
}
// An image layer. Servers of major version 13 or later hold two more
// entries before the image limits, so each binding names its own entry.
namespace layer {
enum : std::uint32_t {
    GetName = 0,
    PutName = 1,
    SetImageLimitsBefore13 = 2,  // (R8 xMin, R8 xMax, R8 yMin, R8 yMax)
    GetImageWidth13 = 2,         // -> I4 (version 13 on)
    GetImageHeight13 = 3,        // -> I4 (version 13 on)
    SetImageLimits13 = 4,
};
}
namespace selection {
enum : std::uint32_t { CombineMaps = 0 };  // -> Map
}

// The file the server writes for a map of a grid (shapes::AddContourMap,
// AddImageMap or AddReliefMap): beside the grid, named after it and the
// kind of map. Empty for any other entry.
std::string GridMapFile(const std::string& grid, std::uint32_t shapesEntry);

}  // namespace relv
