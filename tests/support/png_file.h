// SPDX-License-Identifier: MIT
// A PNG file's header, pixels and text chunks, decoded by libpng: for the
// pictures the program saves and the icons it installs.
//
// Offers read_png to any test program linked with PNG::PNG.
#pragma once

#include "x11_probe.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct png_picture {
    bool read = false;     // the file was a PNG libpng could decode whole
    int width = 0;
    int height = 0;
    int colour_type = -1;  // as the file's header has it: PNG_COLOR_TYPE_RGB, _RGBA, ...
    int bit_depth = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, row 0 the top row
    // The text chunks (tEXt, zTXt, iTXt) in the file's order: keyword, text.
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::string> text_chunk_types;  // "tEXt", "zTXt" or "iTXt", one for each

    // The text under keyword; empty when there is none.
    std::string text(const std::string& keyword) const
    {
        for (const auto& [key, value] : texts)
            if (key == keyword)
                return value;
        return "";
    }

    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }

    // The picture without its alpha, as a window's picture is read.
    rgb_image rgb() const
    {
        rgb_image img;
        img.width = width;
        img.height = height;
        img.rgb.reserve(std::size_t(width) * height * 3);
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            img.rgb.insert(img.rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
        return img;
    }
};

// The whole picture in f, from its start.
inline png_picture decode_png(std::FILE* f)
{
    png_picture pic;
    // What the file holds, from its own header (the decoding below changes
    // what libpng reports): the IHDR chunk's bit depth and colour type,
    // after the signature, the chunk's length and type, width and height.
    unsigned char header[26] = {};
    if (std::fread(header, 1, sizeof header, f) != sizeof header)
        return pic;
    std::rewind(f);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return png_picture{};
    }
    png_init_io(png, f);
    // Every form decoded to 8-bit RGBA: palettes and grey expanded, alpha
    // added where the file has none.
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB, nullptr);
    pic.width = int(png_get_image_width(png, info));
    pic.height = int(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    int channels = png_get_channels(png, info);
    pic.rgba.resize(std::size_t(pic.width) * pic.height * 4);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const png_byte* from = rows[y] + std::size_t(x) * channels;
            std::uint8_t* to = &pic.rgba[(std::size_t(y) * pic.width + x) * 4];
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
            to[3] = channels == 4 ? from[3] : 255;
        }
    png_textp texts = nullptr;
    int n_texts = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < n_texts; ++i) {
        pic.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].compression > 0
                                                                            ? texts[i].itxt_length
                                                                            : texts[i].text_length));
        pic.text_chunk_types.push_back(texts[i].compression > 0 ? "iTXt"
                                       : texts[i].compression == PNG_TEXT_COMPRESSION_NONE ? "tEXt"
                                                                                           : "zTXt");
    }
    pic.bit_depth = header[24];
    pic.colour_type = header[25];
    pic.read = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return pic;
}

inline png_picture read_png(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return png_picture{};
    png_picture pic = decode_png(f);
    std::fclose(f);
    return pic;
}
