// Arbitrary bytes as the argument maps of the preview page's coordinate
// bridge: the input is split at newlines into a type, two codes, four box
// numbers and codes for IsKnown. Every input must answer a result or an
// error object, never crash, hang or allocate without bound.
#include "PositionLibBridge.h"

#include <commonlib/Logger.h>
#include <crskernel/KnownSystems.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdint>

// The known-system lists are built once before the first input, so that
// their build does not count against the time of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gcs::GCSInitialize(nullptr, true);
    shr::g_Logger.Enable(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)).split(QLatin1Char('\n'));
    const auto part = [&](int i) { return i < parts.size() ? parts[i] : QString(); };
    // A box number as text, or left out (the bridge counts it as 0).
    const auto number = [&](int i) -> QVariant {
        bool ok = false;
        const double v = part(i).toDouble(&ok);
        return ok ? QVariant(v) : QVariant(part(i));
    };
    const QVariantMap box{{"min", QVariantMap{{"x", number(3)}, {"y", number(4)}}},
                          {"max", QVariantMap{{"x", number(5)}, {"y", number(6)}}}};
    const corla::QtPositionLib bridge;
    bridge.Transform({{"type", part(0)},
                      {"src", QVariantMap{{"code", part(1)}, {"box", box}}},
                      {"dest", QVariantMap{{"code", part(2)}}}});
    QVariantMap codes;
    for (int i = 7; i < parts.size() && i < 32; ++i) codes.insert(parts[i], 1);
    bridge.IsKnown({{"type", part(0)}, {"codes", codes}});
    return 0;
}
