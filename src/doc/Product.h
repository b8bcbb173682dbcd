// The program's identity: product name, version and the name its messages
// give as their source.
#pragma once

namespace plotix_app {
constexpr const char16_t* kProductName = u"Plotix";
constexpr int kMajorVersion = 5;
constexpr const char16_t* kVersionText = u"5.11.1438";
constexpr const char16_t* kPlatformText = u"64-bit";
constexpr const char16_t* kSourceName = u"src/plotix";
}  // namespace plotix_app
