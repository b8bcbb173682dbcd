/*
 * Turns one coordinate system into a block of bytes and back. A block is a 32-bit length and a
 * body: format version, kind and name, then datum, projection, warp and further datum settings for
 * an earth system, or just the warp for a user system. EncodeCSDef lays the fields out through
 * Writer and the Read functions take them back through Reader in the same order, so both sides
 * have to change together. Reader remembers the first failure, and a system is handed out only
 * when its parts were read without one.
 */
#include <crskernel/CSStorage.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gcs {

namespace {

// Bounds both the number of stored parameters and the highest parameter id that ReadProjection
// accepts.
constexpr int kMaxProjectionParameters = 64;

class Writer {
public:
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    void U16(std::uint16_t v) { Raw(&v, sizeof v); }
    void U32(std::uint32_t v) { Raw(&v, sizeof v); }
    void I32(std::int32_t v) { Raw(&v, sizeof v); }
    void F64(double v) { Raw(&v, sizeof v); }
    // A string is its count of UTF-16 units and then the units, without a terminator: "WGS84"
    // takes 4 + 5 * 2 = 14 bytes.
    void Str(const shr::GString& s)
    {
        const auto n = static_cast<std::uint32_t>(s.GetLength());
        U32(n);
        Raw(s.GetString(), n * sizeof(char16_t));
    }
    // Tokens are converted to UTF-16 first, so Reader needs a single Str for names and tokens.
    void Str(const std::string& s) { Str(shr::GString::FromUtf8(s)); }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    void Raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    std::vector<std::uint8_t> m_bytes;
};

// Reads the body of a block; every read checks what remains. A failure
// keeps the first reason.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}

    // The error text is itself the failure flag, so Fail must be given a text that is not empty.
    bool Ok() const { return m_error.IsEmpty(); }
    const shr::GString& Error() const { return m_error; }
    void Fail(const char16_t* what)
    {
        if (m_error.IsEmpty()) m_error = what;
    }
    std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_p); }

    std::uint8_t U8() { return Value<std::uint8_t>(); }
    std::uint16_t U16() { return Value<std::uint16_t>(); }
    std::uint32_t U32() { return Value<std::uint32_t>(); }
    std::int32_t I32() { return Value<std::int32_t>(); }
    double F64()
    {
        const double v = Value<double>();
        // Rejecting infinities and NaN here spares the callers a test of their own for each
        // coordinate, shift or parameter.
        if (!std::isfinite(v)) Fail(u"The stored coordinate system holds a number that is not finite.");
        return v;
    }
    shr::GString Str()
    {
        const std::uint32_t n = U32();
        if (!Ok()) return shr::GString();
        // Dividing what remains avoids the overflow that multiplying a damaged count could cause.
        // With 11 bytes left, 5 units pass and 6 fail.
        if (n > Remaining() / sizeof(char16_t)) {
            Fail(u"The stored coordinate system is cut short.");
            return shr::GString();
        }
        std::u16string text(n, u'\0');
        if (n) std::memcpy(text.data(), m_p, n * sizeof(char16_t));
        m_p += n * sizeof(char16_t);
        return shr::GString(text.c_str(), static_cast<int>(n));
    }
    // A count of items of itemSize bytes each that must still fit.
    std::uint32_t Count(std::size_t itemSize)
    {
        const std::uint32_t n = U32();
        // Holds the count to what the data can back before a caller allocates for it: with 100
        // bytes left and items of 32 bytes, at most 3 pass. After a failure the count is 0, so
        // loops over it do not run.
        if (Ok() && n > Remaining() / itemSize) {
            Fail(u"The stored coordinate system is cut short.");
            return 0;
        }
        return Ok() ? n : 0;
    }

private:
    template <typename T>
    T Value()
    {
        T v{};
        // After a failure each read gives zero and moves nothing, which is why callers may read
        // several fields in a row and test Ok once.
        if (!Ok()) return v;
        if (Remaining() < sizeof v) {
            Fail(u"The stored coordinate system is cut short.");
            return v;
        }
        // Fields follow each other without padding, so the position may be unaligned for the type;
        // memcpy copes with that where a pointer cast would not.
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        return v;
    }

    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
    shr::GString m_error;
};

// Writes a flag byte and, for a warp that is present, the method, the pairs and six coefficients.
// Three pairs give 1 + 4 + 4 + 3 * 32 + 48 = 153 bytes.
void WriteWarp(Writer& w, const WarpDef* warp)
{
    w.U8(warp ? 1 : 0);
    if (!warp) return;
    w.I32(warp->GetMethod());
    const int n = warp->GetNumControlPoints();
    w.U32(static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        const shr::Vec2d s = warp->GetSourcePoint(i), d = warp->GetDestinationPoint(i);
        w.F64(s.x);
        w.F64(s.y);
        w.F64(d.x);
        w.F64(d.y);
    }
    double c[6];
    warp->GetCoefficients(c);
    // The coefficients are written for every method, not just WARP_COEFFICIENTS, so ReadWarp can
    // expect them without looking at the method.
    for (double v : c) w.F64(v);
}

bool ReadWarp(Reader& r, std::optional<WarpDef>& out)
{
    const std::uint8_t has = r.U8();
    if (!r.Ok()) return false;
    // No warp is a valid result: out stays empty and the caller passes null to SetWarp.
    if (has == 0) return true;
    if (has != 1) {
        r.Fail(u"The stored coordinate system is damaged (warp flag).");
        return false;
    }
    const std::int32_t method = r.I32();
    if (r.Ok() && !WarpDef::IsKnownMethod(method)) r.Fail(u"The stored coordinate system names an unknown warp method.");
    // One pair is four doubles, source x and y and then destination x and y.
    const std::uint32_t n = r.Count(4 * sizeof(double));
    if (!r.Ok()) return false;
    WarpDef warp(static_cast<WarpMethod>(method));
    // The lists need their full size first, because the Replace calls change nothing for an index
    // outside them.
    warp.SetNumControlPoints(static_cast<int>(n));
    for (std::uint32_t i = 0; i < n && r.Ok(); ++i) {
        const double sx = r.F64(), sy = r.F64(), dx = r.F64(), dy = r.F64();
        warp.ReplaceSourcePoint(static_cast<int>(i), sx, sy);
        warp.ReplaceDestinationPoint(static_cast<int>(i), dx, dy);
    }
    double c[6];
    for (double& v : c) v = r.F64();
    if (!r.Ok()) return false;
    warp.SetCoefficients(c);
    // Assigned only after the last read succeeded, so a failure leaves out as it was.
    out = std::move(warp);
    return true;
}

bool ReadEllipsoidToken(Reader& r, std::string& token)
{
    token = r.Str().ToUtf8();
    if (!r.Ok()) return false;
    // An empty token passes, and the caller decides what it means: ReadDatum then turns to the
    // stored radius, ReadProjection to WGS84. The search reports a miss with a negative index, so
    // 0 is a hit.
    if (!token.empty() && GCSKnownEllipsoidsList::Instance().FindByToken(token) < 0) {
        r.Fail(u"The stored coordinate system names an unknown ellipsoid.");
        return false;
    }
    return true;
}

// Reads all fields before judging the datum token and method, then builds the datum. The prime
// meridian, target and type are not among them; ReadDatumExtras adds those from the end of the
// block.
bool ReadDatum(Reader& r, DatumDef& datum)
{
    const shr::GString name = r.Str();
    const std::string token = r.Str().ToUtf8();
    const shr::GString ellipsoidName = r.Str();
    std::string ellipsoidToken;
    if (!r.Ok() || !ReadEllipsoidToken(r, ellipsoidToken)) return false;
    const double a = r.F64(), f = r.F64();
    const std::int32_t method = r.I32();
    std::array<double, 7> shift{};
    for (double& v : shift) v = r.F64();
    if (!r.Ok()) return false;
    if (!token.empty() && GCSKnownDatumsList::Instance().FindByToken(token) == GCS_DATUM_UNKNOWN) {
        r.Fail(u"The stored coordinate system names an unknown datum.");
        return false;
    }
    // Accepts the codes from one end to the other, so a method numbered beyond the upper one is
    // refused until this bound moves.
    if (method < DATUM_METHOD_NONE || method > DATUM_METHOD_COORDINATE_FRAME) {
        r.Fail(u"The stored coordinate system names an unknown datum method.");
        return false;
    }
    EllipsoidDef ellipsoid;
    // A known token decides the ellipsoid, and the stored name, radius and flattening are then
    // ignored. Without a token a radius other than 0 defines an ellipsoid of its own, while radius
    // 0 leaves the default one.
    if (!ellipsoidToken.empty()) {
        const GCSKnownEllipsoidsList& list = GCSKnownEllipsoidsList::Instance();
        ellipsoid = *list.Get(list.FindByToken(ellipsoidToken));
    } else if (a != 0.0) {
        ellipsoid = EllipsoidDef(ellipsoidName, std::string(), a, f);
        shr::GString reason;
        if (ellipsoid.CheckParameters(reason) != 0) {
            r.Fail(u"The stored coordinate system holds an unusable ellipsoid.");
            return false;
        }
    }
    datum = DatumDef();
    datum.SetName(name);
    datum.SetToken(token);
    datum.SetEllipsoid(ellipsoid);
    datum.SetMethod(method);
    datum.SetShift(shift);
    return true;
}

bool ReadProjection(Reader& r, std::optional<ProjectionDef>& out)
{
    const std::uint8_t has = r.U8();
    if (!r.Ok()) return false;
    if (has == 0) return true;
    if (has != 1) {
        r.Fail(u"The stored coordinate system is damaged (projection flag).");
        return false;
    }
    const std::int32_t method = r.I32();
    if (r.Ok() && !ProjectionDef::IsKnownMethod(method))
        r.Fail(u"The stored coordinate system names an unknown projection method.");
    std::string ellipsoid;
    if (!r.Ok() || !ReadEllipsoidToken(r, ellipsoid)) return false;
    // One entry is a 4-byte id and an 8-byte value, 12 bytes in all.
    const std::uint32_t n = r.Count(sizeof(std::int32_t) + sizeof(double));
    if (r.Ok() && n > kMaxProjectionParameters) r.Fail(u"The stored coordinate system is damaged (parameter count).");
    if (!r.Ok()) return false;
    // Setting the method fills in its default parameters, so it has to come before the stored
    // values. A parameter the block lacks keeps its default, and for an id stored twice the later
    // value holds.
    ProjectionDef p(method);
    p.SetEllipsoid(ellipsoid.empty() ? std::string("WGS84") : ellipsoid);
    for (std::uint32_t i = 0; i < n && r.Ok(); ++i) {
        const std::int32_t id = r.I32();
        const double v = r.F64();
        if (r.Ok() && (id < 1 || id > kMaxProjectionParameters))
            r.Fail(u"The stored coordinate system is damaged (parameter id).");
        if (r.Ok()) p.SetParameter(id, v);
    }
    if (!r.Ok()) return false;
    out = std::move(p);
    return true;
}

// The datum's prime meridian, conversion target and type, when the block
// holds them (blocks of the first release end before them).
bool ReadDatumExtras(Reader& r, DatumDef& datum)
{
    // The three settings take 8 + 2 * 4 = 16 bytes. With fewer left the datum keeps its defaults
    // and the read still counts as a success.
    if (r.Remaining() < sizeof(double) + 2 * sizeof(std::int32_t)) return r.Ok();
    const double pm = r.F64();
    const std::int32_t target = r.I32(), type = r.I32();
    if (!r.Ok()) return false;
    // An empty name from either lookup marks a target or type code as unknown.
    if (!(pm >= -180.0 && pm <= 180.0) || DatumDef::TargetToName(target).IsEmpty() ||
        DatumDef::MRETypeToName(type).IsEmpty()) {
        r.Fail(u"The stored coordinate system is damaged (datum settings).");
        return false;
    }
    datum.SetParameter(DATUM_PARAM_PRIME_MERIDIAN, pm);
    datum.SetParameter(DATUM_PARAM_TARGET, target);
    datum.SetParameter(DATUM_PARAM_TYPE, type);
    return true;
}

}  // namespace

// Builds the whole block in memory, length included. A user system named "A" without a warp has a
// body of 2 + 1 + 6 + 1 = 10 bytes, so its length field holds 10 and the block is 14 bytes long.
std::vector<std::uint8_t> EncodeCSDef(const CSDef& def)
{
    Writer w;
    w.U32(0);  // the length, filled in below
    w.U16(kCSDefFormatVersion);
    w.U8(static_cast<std::uint8_t>(def.Type()));
    w.Str(def.GetName());
    if (def.Type() == CS_TYPE_GCS) {
        const auto& g = static_cast<const GCSDef&>(def);
        const DatumDef& datum = g.GetDatum();
        w.Str(datum.GetName());
        w.Str(datum.GetToken());
        w.Str(datum.GetEllipsoid().GetName());
        w.Str(datum.GetEllipsoid().GetToken());
        // Radius and flattening are stored even beside a token; ReadDatum needs them when the
        // token is empty.
        w.F64(datum.GetEllipsoid().GetMajorRadius());
        w.F64(datum.GetEllipsoid().GetFlattening());
        w.I32(datum.GetMethod());
        for (double v : datum.GetShift()) w.F64(v);
        const ProjectionDef* p = g.GetProjection();
        w.U8(p ? 1 : 0);
        if (p) {
            w.I32(p->GetMethod());
            w.Str(p->GetEllipsoid());
            w.U32(static_cast<std::uint32_t>(p->Parameters().size()));
            // Only numeric parameters are in this map; the ellipsoid, parameter 2, travels as the
            // token before it.
            for (const auto& [id, value] : p->Parameters()) {
                w.I32(id);
                w.F64(value);
            }
        }
        WriteWarp(w, g.GetWarp());
        // Added after the first release of the format: older readers skip them.
        w.F64(datum.GetPrimeMeridian());
        w.I32(datum.GetTarget());
        w.I32(datum.GetType());
    } else {
        WriteWarp(w, static_cast<const UCSDef&>(def).GetWarp());
    }
    std::vector<std::uint8_t>& bytes = w.Bytes();
    // The length does not count its own four bytes, as ReadCSDef and CSList::LoadBytes read it
    // separately from the body.
    const auto length = static_cast<std::uint32_t>(bytes.size() - sizeof(std::uint32_t));
    std::memcpy(bytes.data(), &length, sizeof length);
    // The name is a reference to the writer's member, so a plain return would copy the bytes; the
    // move takes them from the writer, which ends here anyway.
    return std::move(bytes);
}

void WriteCSDef(shr::ISerialize& out, const CSDef& def)
{
    const std::vector<std::uint8_t> bytes = EncodeCSDef(def);
    out.Write(bytes.data(), bytes.size());
}

// Expects the body without its length field. Bytes left over after the last known field are not an
// error, which leaves room for settings appended later.
std::unique_ptr<CSDef> DecodeCSDefBody(const std::uint8_t* data, std::size_t size, shr::GString& error)
{
    Reader r(data, size);
    const std::uint16_t version = r.U16();
    const std::uint8_t type = r.U8();
    const shr::GString name = r.Str();
    if (r.Ok() && version == 0) r.Fail(u"The stored coordinate system is damaged (format version 0).");
    if (r.Ok() && version > kCSDefFormatVersion)
        r.Fail(u"The stored coordinate system was written by a newer version of Plotix.");
    if (r.Ok() && type != CS_TYPE_GCS && type != CS_TYPE_UCS) r.Fail(u"The stored coordinate system is of an unknown kind.");
    std::unique_ptr<CSDef> result;
    if (r.Ok() && type == CS_TYPE_GCS) {
        auto g = std::make_unique<GCSDef>();
        DatumDef datum;
        std::optional<ProjectionDef> projection;
        std::optional<WarpDef> warp;
        // The order of the calls is the order of the fields in the block, and the chain stops at
        // the first that fails. The definition is filled only after all four succeed.
        if (ReadDatum(r, datum) && ReadProjection(r, projection) && ReadWarp(r, warp) && ReadDatumExtras(r, datum)) {
            g->SetDatum(datum);
            g->SetProjection(projection ? &*projection : nullptr);
            g->SetWarp(warp ? &*warp : nullptr);
            result = std::move(g);
        }
    } else if (r.Ok()) {
        auto u = std::make_unique<UCSDef>();
        std::optional<WarpDef> warp;
        if (ReadWarp(r, warp)) {
            u->SetWarp(warp ? &*warp : nullptr);
            result = std::move(u);
        }
    }
    // The general message covers a missing result without a recorded failure, so a null return
    // comes with a reason either way.
    if (!r.Ok() || !result) {
        error = r.Ok() ? shr::GString(u"The stored coordinate system is damaged.") : r.Error();
        return nullptr;
    }
    result->SetName(name);
    return result;
}

std::unique_ptr<CSDef> ReadCSDef(shr::ISerialize& in, shr::GString& error)
{
    std::uint32_t length = 0;
    if (in.Read(&length, sizeof length) != sizeof length) {
        error = u"The stored coordinate system is cut short.";
        return nullptr;
    }
    // Checked before the body is read, since the length comes straight from the stream.
    if (length > kMaxCSDefBlock) {
        error = u"The stored coordinate system is damaged (its length is too large).";
        return nullptr;
    }
    // Read in steps, so that a length beyond what the stream holds
    // allocates no more than the stream gives.
    constexpr std::size_t kStep = 1 << 16;
    std::vector<std::uint8_t> body;
    // A length of 70000, for example, would be read as 65536 and then 4464 bytes. Length 0 skips
    // the loop, and the decoder then reports the empty body as cut short.
    while (body.size() < length) {
        const std::size_t want = std::min<std::size_t>(kStep, length - body.size());
        const std::size_t at = body.size();
        body.resize(at + want);
        if (in.Read(body.data() + at, want) != want) {
            error = u"The stored coordinate system is cut short.";
            return nullptr;
        }
    }
    // The body has been consumed completely by now, so even when decoding fails the stream stands
    // behind this block.
    return DecodeCSDefBody(body.data(), body.size(), error);
}

// Works in the direction the stream dictates. On loading, the object is overwritten only at the
// very end, so a failure leaves it unchanged.
bool GCSDef::Serialize(shr::ISerialize& stream, shr::GString* error)
{
    if (stream.IsStoring()) {
        WriteCSDef(stream, *this);
        return true;
    }
    shr::GString reason;
    std::unique_ptr<CSDef> def = ReadCSDef(stream, reason);
    // A user system decodes without error as well, so the kind has to be tested before the cast
    // below can treat the result as a GCSDef.
    if (def && def->Type() != CS_TYPE_GCS) {
        def.reset();
        reason = u"The stored coordinate system is not an earth coordinate system.";
    }
    if (!def) {
        if (error) *error = reason;
        return false;
    }
    *this = static_cast<const GCSDef&>(*def);
    return true;
}

}  // namespace gcs
