#pragma once

// The program's name and version, as the settings file, the reports and the exports carry
// them.
namespace programinfo {

constexpr const char *name = "VL Station";
constexpr const char *version = "1.17";

} // namespace programinfo
