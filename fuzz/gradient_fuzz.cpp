// Arbitrary text as "Gradient.ini": every read ends in presets that hold
// at least two stops in order inside 0..1, or in message 2022 or 2227 with
// a line inside the file (or just after its last line).
// Seed corpus: attribute_ui/data/Gradient.ini.
#include <plvc/GradientComboBox.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    shr::CBufferedFile file;
    file.OpenMemory(data, size);
    long lines = 1;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n') ++lines;
    plvc::GradientFileError error;
    const bool ok = plvc::ReadGradientPresets(
        file,
        [](plvc::GradientPreset&& preset) {
            if (preset.stops.size() < 2) std::abort();
            for (std::size_t k = 0; k < preset.stops.size(); ++k) {
                const float p = preset.stops[k].position;
                if (!(p >= 0.0f && p <= 1.0f)) std::abort();
                if (k > 0 && p < preset.stops[k - 1].position) std::abort();
            }
        },
        error);
    if (!ok && ((error.message != 2022 && error.message != 2227) || error.line < 1 || error.line > lines + 1))
        std::abort();
    return 0;
}
