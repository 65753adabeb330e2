#include "tools/winbadge/icon_file.hpp"

#include <cstddef>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace flowlink::winbadge {
namespace {

struct PixbufRelease {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufRelease>;

}  // namespace

std::vector<std::uint32_t> load_icon_file(const std::string& path, std::uint32_t edge)
{
    // The library refuses sizes it cannot represent; icons are small anyway.
    if (edge == 0 || edge > 4096) return {};
    const int size = static_cast<int>(edge);
    GError* error = nullptr;
    Pixbuf pixbuf(gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, FALSE, &error));
    if (error != nullptr) g_error_free(error);
    if (!pixbuf) return {};

    const GdkPixbuf* image = pixbuf.get();
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const bool alpha = gdk_pixbuf_get_has_alpha(image);
    if (width != size || height != size || gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(image) != 8 || channels != (alpha ? 4 : 3))
        return {};
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(image));
    const guint8* pixels = gdk_pixbuf_read_pixels(image);

    std::vector<std::uint32_t> argb(static_cast<std::size_t>(edge) * edge);
    for (std::size_t y = 0; y < edge; ++y) {
        const guint8* row = pixels + y * stride;
        for (std::size_t x = 0; x < edge; ++x) {
            const guint8* p = row + x * static_cast<std::size_t>(channels);
            const std::uint32_t a = alpha ? p[3] : 255u;
            argb[y * edge + x] = a << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        }
    }
    return argb;
}

}  // namespace flowlink::winbadge
