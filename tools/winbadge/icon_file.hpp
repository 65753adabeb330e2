// Icon files (.ico, .png, .bmp and the other formats the image library
// reads) as ARGB pixels of one size, for the X11 back end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flowlink::winbadge {

// The image of the file scaled to edge x edge pixels (ARGB, rows top to
// bottom); empty when the file cannot be read as an image. For a file that
// holds several images the library picks one; it is then scaled.
std::vector<std::uint32_t> load_icon_file(const std::string& path, std::uint32_t edge);

}  // namespace flowlink::winbadge
