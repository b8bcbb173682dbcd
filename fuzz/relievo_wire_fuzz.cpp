// Arbitrary bytes as one message of the contouring link, read by both
// decoders: the server's (a call) and the program's (an answer). What
// decodes must encode back to the same bytes (a call) or decode again to
// the same message (an answer); anything else must be refused with a
// reason, never crash, hang or allocate without bound.
//
// Seeds: fuzz/seeds/relievo, the messages of a recorded session (a
// base-map export and a Grid Data run); PLOTIX_FUZZ_WRITE_SEEDS=<folder>
// with -runs=0 writes them again.
#include <relievowire/RelvWire.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using relv::Variant;

void WriteSeeds(const char* folder)
{
    std::vector<relv::Bytes> session;
    const auto call = [&](std::uint32_t object, std::uint32_t entry, std::vector<Variant> args = {}) {
        session.push_back(relv::EncodeCall({object, entry, std::move(args)}));
    };
    const auto answer = [&](Variant result, std::int32_t status = 0, std::u16string why = {}) {
        session.push_back(relv::EncodeAnswer({status, std::move(why), std::move(result)}));
    };
    call(1, relv::app::GetVersion);
    answer(Variant::Text(u"13"));
    answer(Variant::NullText());
    call(1, relv::app::PutVisible, {Variant::Bool(false)});
    answer({});
    call(1, relv::app::GetDocuments);
    answer(Variant::Object(2));
    call(2, relv::documents::Add, {Variant::Long(1)});
    answer(Variant::Object(3));
    call(5, relv::shapes::AddPostMap,
         {Variant::Text(u"/tmp/relievo-1/relievo-a.dat"), Variant::Long(0), Variant::Long(0), Variant::Long(0),
          Variant::Long(0), Variant::Long(0)});
    call(9, relv::layer::SetImageLimits13,
         {Variant::Double(1.5), Variant::Double(2.5), Variant::Double(-3.25), Variant::Double(4e6)});
    call(9, relv::layer::PutName, {Variant::Text(u"Plotix Post")});
    std::vector<Variant> grid(relv::app::kGridDataArguments, Variant::Missing());
    grid[0] = Variant::Text(u"/home/u/plotix.grd.dat");
    grid[1] = Variant::Long(1), grid[2] = Variant::Long(2), grid[3] = Variant::Long(3);
    grid[8] = Variant::Long(100), grid[9] = Variant::Long(100);
    grid[10] = Variant::Double(0), grid[11] = Variant::Double(10), grid[12] = Variant::Double(0), grid[13] = Variant::Double(5);
    grid[14] = Variant::Int(1), grid[15] = Variant::Long(0);
    grid[26] = Variant::Double(1), grid[27] = Variant::Double(0), grid[28] = Variant::Double(2), grid[29] = Variant::Double(0);
    grid[49] = Variant::Text(u"/home/u/plotix.grd"), grid[50] = Variant::Long(2);
    call(1, relv::app::GridData, grid);
    answer(Variant::Bool(true));
    answer({}, relv::DISP_E_BADPARAMCOUNT, u"expected 4 arguments, got 2");
    call(1, relv::app::Quit);
    for (std::size_t k = 0; k < session.size(); ++k) {
        std::ofstream out(std::string(folder) + "/session-" + std::to_string(k), std::ios::binary);
        out.write(reinterpret_cast<const char*>(session[k].data()), static_cast<std::streamsize>(session[k].size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
        return true;
    }();
    (void)ready;
    std::string error;
    relv::Call call;
    if (relv::DecodeCall(data, size, call, error)) {
        const relv::Bytes again = relv::EncodeCall(call);
        if (again != relv::Bytes(data, data + size)) std::abort();
        for (const Variant& v : call.args) (void)relv::Describe(v);
    } else if (error.empty()) {
        std::abort();
    }
    relv::Answer answer;
    error.clear();
    if (relv::DecodeAnswer(data, size, answer, error)) {
        const relv::Bytes encoded = relv::EncodeAnswer(answer);
        relv::Answer back;
        if (!relv::DecodeAnswer(encoded.data(), encoded.size(), back, error) || relv::EncodeAnswer(back) != encoded)
            std::abort();
        (void)relv::Describe(answer.result);
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
