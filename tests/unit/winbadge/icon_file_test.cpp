// Icon files read through the image library and scaled to one size. The
// files are made here: a hand-written BMP, and PNG and ICO files saved by
// the library itself. Tests run in parallel in one folder: each writes
// files of its own names.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tools/winbadge/icon_file.hpp"

namespace {

using flowlink::winbadge::load_icon_file;
using Pixels = std::vector<std::uint32_t>;

void put16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A 24-bit BMP of width x height pixels of one colour (0xRRGGBB).
void write_bmp(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t rgb)
{
    const std::uint32_t row = (width * 3 + 3) / 4 * 4;
    std::string bmp = "BM";
    put32(bmp, 54 + row * height);
    put32(bmp, 0);
    put32(bmp, 54);
    put32(bmp, 40);
    put32(bmp, width);
    put32(bmp, height);
    put16(bmp, 1);
    put16(bmp, 24);
    put32(bmp, 0);
    put32(bmp, row * height);
    put32(bmp, 2835);
    put32(bmp, 2835);
    put32(bmp, 0);
    put32(bmp, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            bmp.push_back(static_cast<char>(rgb & 0xFF));
            bmp.push_back(static_cast<char>((rgb >> 8) & 0xFF));
            bmp.push_back(static_cast<char>((rgb >> 16) & 0xFF));
        }
        bmp.append(row - width * 3, '\0');
    }
    std::ofstream(path, std::ios::binary) << bmp;
}

struct PixbufRelease {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};

// Saves an edge x edge image of one ARGB colour in the library's format.
void save_solid(const std::string& path, const char* format, int edge, std::uint32_t argb)
{
    std::unique_ptr<GdkPixbuf, PixbufRelease> image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, edge, edge));
    ASSERT_TRUE(image);
    gdk_pixbuf_fill(image.get(), argb << 8 | argb >> 24);  // the library fills with RGBA
    GError* error = nullptr;
    const gboolean saved = gdk_pixbuf_save(image.get(), path.c_str(), format, &error, nullptr);
    if (error != nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    ASSERT_TRUE(saved);
}

void expect_solid(const Pixels& pixels, std::uint32_t edge, std::uint32_t argb, const std::string& what)
{
    ASSERT_EQ(pixels.size(), edge * edge) << what;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], argb) << what << ", pixel " << i;
}

TEST(WinbadgeIconFile, FormatsAreReadAndScaledToTheSize)
{
    write_bmp("solid.bmp", 4, 4, 0x2080C0);
    write_bmp("wide.bmp", 8, 2, 0x102030);
    save_solid("half.png", "png", 8, 0x80A0B0C0);
    save_solid("solid.ico", "ico", 32, 0xFF305070);
    for (const std::uint32_t edge : {16u, 32u}) {
        expect_solid(load_icon_file("solid.bmp", edge), edge, 0xFF2080C0, "bmp");
        expect_solid(load_icon_file("wide.bmp", edge), edge, 0xFF102030, "stretched bmp");
        expect_solid(load_icon_file("half.png", edge), edge, 0x80A0B0C0, "png with alpha");
        expect_solid(load_icon_file("solid.ico", edge), edge, 0xFF305070, "ico");
    }
}

TEST(WinbadgeIconFile, WhatIsNoImageFailsToLoad)
{
    std::ofstream("text.png") << "not an image\n";
    EXPECT_TRUE(load_icon_file("text.png", 16).empty());
    EXPECT_TRUE(load_icon_file("no such file.ico", 16).empty());
    EXPECT_TRUE(load_icon_file("", 16).empty());
    write_bmp("edge.bmp", 4, 4, 0x2080C0);
    EXPECT_TRUE(load_icon_file("edge.bmp", 0).empty());
}

}  // namespace
