// Arbitrary bytes as a LAS well log: the reader opens the text, then every
// section of every kind is fetched and its curves walked. Each input must
// end in sections or a result code, never in a crash, a hang or an
// allocation beyond what the input holds.
#include <welllog/Las.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vtlas::CLasReader reader;
    if (reader.OpenText(std::string(reinterpret_cast<const char*>(data), size)) != vtlas::LAS_OK) return 0;
    for (vtlas::ELASSECTIONTYPE type : {vtlas::LAS_SECTION_ANY, vtlas::LAS_SECTION_VERSION, vtlas::LAS_SECTION_DATA,
                                        vtlas::LAS_SECTION_PARAMETER}) {
        std::vector<vtlas::CLasString> names;
        reader.GetSectionNames(type, names);
        for (const vtlas::CLasString& name : names) {
            vtlas::CLasSection section;
            if (reader.GetSection(name, section) != vtlas::LAS_OK) continue;
            std::size_t samples = 0;
            for (const vtlas::CLasCurve& curve : section.m_Curves) samples += curve.size();
            if (samples > size) __builtin_trap();  // more samples than bytes: an allocation beyond the input
        }
    }
    vtlas::CLasSection well;
    reader.GetWellHeaders(well);
    return 0;
}
