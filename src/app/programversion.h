#pragma once
// The program's name and version as it shows them (about box, crash
// reports, the documents it writes). Header only, for every layer.

namespace program {
inline constexpr const char *kName = "VOREN8";
inline constexpr const char *kVersion = "B 1.80 VR";
} // namespace program
