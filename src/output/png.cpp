#include "output/png.h"

#include <png.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "output/messages.h"
#include "output/version.h"

namespace {

// What libpng is handed, in plain C form: the calls that can longjmp live in emit(), where
// no object with a destructor may be in scope.
struct Plan {
    std::FILE* file;                // open for writing
    const std::uint8_t* pixels;     // side * side * channels, row by row
    int side;                       // pixels on a side
    int channels;                   // 1 grey, 3 RGB
    bool bilevel;                   // written 1 bit per pixel
    std::uint8_t* row;              // room for one packed row of a bilevel image
    png_text* texts;                // the text chunks
    int textCount;                  // how many
};

// libpng's errors return to emit's setjmp without a word: the caller names the file.
[[noreturn]] void failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet(png_structp, png_const_charp) {}

// Every libpng call of a picture: false when libpng gave up.
bool emit(const Plan& plan) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, quiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, plan.file);
    const png_uint_32 side = static_cast<png_uint_32>(plan.side);
    png_set_IHDR(png, info, side, side, plan.bilevel ? 1 : 8, plan.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Filters gain nothing on one bit per pixel; a fast deflate keeps a large picture quick
    // and costs little size on a plot's long runs.
    if (plan.bilevel) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_set_text(png, info, plan.texts, plan.textCount);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(plan.side) * static_cast<std::size_t>(plan.channels);
    for (int r = 0; r < plan.side; ++r) {
        const std::uint8_t* pixel = plan.pixels + static_cast<std::size_t>(r) * rowBytes;
        if (!plan.bilevel) {
            png_write_row(png, pixel);
            continue;
        }
        for (int c0 = 0; c0 < plan.side; c0 += 8) {
            unsigned byte = 0;
            if (c0 + 8 <= plan.side) {
                for (int c = c0; c < c0 + 8; ++c) byte = byte << 1 | (pixel[c] != 0 ? 1u : 0u);
            } else {  // the row's last pixels, and white bits after them
                for (int c = c0; c < c0 + 8; ++c) byte = byte << 1 | (c >= plan.side || pixel[c] != 0 ? 1u : 0u);
            }
            plan.row[c0 / 8] = static_cast<std::uint8_t>(byte);
        }
        png_write_row(png, plan.row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The fewest digits that read back as the same value.
template <typename Number>
std::string shortest(Number value) {
    char text[64];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A chunk of plain text; its strings must outlive the chunk.
png_text plainChunk(std::string& key, std::string& text) {
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = key.data();
    chunk.text = text.data();
    chunk.text_length = text.size();
    return chunk;
}

}  // namespace

std::string pictureSoftware() { return "mox " + versionText(versionRecord); }

std::string pictureComment(int m, int t, float e, int w, engine::Norm norm, int nVectors, engine::Mode mode) {
    const char* const norms[] = {"EUCLIDEAN", "MAX", "MIN", "OP"};
    const char* const modes[] = {"RP", "CRP", "JRP"};
    return "m=" + std::to_string(m) + " t=" + std::to_string(t) + " e=" + shortest(e) + " w=" + std::to_string(w) +
           " norm=" + norms[static_cast<int>(norm)] + " N=" + std::to_string(nVectors) +
           " mode=" + modes[static_cast<int>(mode)];
}

std::string asUtf8(const std::string& text) {
    std::string out;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char lead = byte(k);
        // The length of a sequence that starts with `lead`, and the range its second byte
        // must lie in (which refuses overlong forms, surrogates and values past U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        bool whole = length > 0 && k + length <= text.size();
        for (std::size_t n = 1; whole && n < length; ++n)
            whole = n == 1 ? byte(k + 1) >= low && byte(k + 1) <= high : byte(k + n) >= 0x80 && byte(k + n) <= 0xBF;
        if (whole) {
            out.append(text, k, length);
            k += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++k;
        }
    }
    return out;
}

bool writePng(const std::string& name, const engine::picture::Image& image, const PngText& text) {
    std::string software = text.software, source = asUtf8(text.source), comment = text.comment;
    std::string softwareKey = "Software", sourceKey = "Source", commentKey = "Comment", scaleKey = "Scale";
    std::string scale = "viridis 0 " + shortest(image.scaleTop);
    std::string noLanguage;
    png_text chunks[4] = {plainChunk(softwareKey, software), plainChunk(sourceKey, source),
                          plainChunk(commentKey, comment), plainChunk(scaleKey, scale)};
    chunks[1].compression = PNG_ITXT_COMPRESSION_NONE;
    chunks[1].text_length = 0;
    chunks[1].itxt_length = source.size();
    chunks[1].lang = noLanguage.data();
    chunks[1].lang_key = noLanguage.data();
    std::vector<std::uint8_t> row(image.bilevel ? (static_cast<std::size_t>(image.side) + 7) / 8 : 0);

    // Text already printed must reach standard output before a file named /dev/stdout does.
    std::fflush(stdout);
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        messages::error("could not open " + name);
        return false;
    }
    const Plan plan{file, image.pixels.data(), image.side, image.channels, image.bilevel, row.data(), chunks,
                    image.channels == 3 ? 4 : 3};
    bool written = emit(plan);
    written = std::fflush(file) == 0 && std::ferror(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) messages::error("could not write " + name);
    return written;
}
