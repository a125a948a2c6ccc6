#pragma once

// The program's name and version, as the settings file, the reports and the exports carry
// them. The top-level CMakeLists.txt reads its project version from this file.
namespace programinfo {

constexpr const char *name = "VL Station";
constexpr const char *version = "1.17";
// The date on which this version was built, as the version window and the reports show it.
constexpr const char *buildDate = "2024-02-27";

} // namespace programinfo
