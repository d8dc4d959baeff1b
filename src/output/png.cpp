#include "output/png.h"

#include <png.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/picture.h"
#include "output/messages.h"
#include "output/version.h"

namespace {

// What libpng is handed, in plain C form: the calls that can longjmp live in emit(), where
// no object with a destructor may be in scope.  Either pixels or cells.
struct Plan {
    std::FILE* file;                // open for writing
    int side;                       // pixels on a side
    const std::uint8_t* pixels;     // 8-bit samples, side * side * channels, row by row; or null
    int channels;                   // of pixels: 1 grey, 3 RGB
    const std::uint64_t* cells;     // or a plot cell by cell, as PictureCounts::cells holds it
    std::size_t words;              // of cells: words per column
    std::uint8_t* strip;            // with cells: room for 64 rows of 1 bit per pixel
    png_text* texts;                // the text chunks
    int textCount;                  // how many
};

// Rows j0 .. j0 + 63 (those below side) of a plot cell by cell into strip, 1 bit per pixel,
// the leftmost pixel in the highest bit: 1 white, 0 a recurrence point.
void packStrip(const Plan& plan, int j0, std::size_t rowBytes) {
    const int rows = plan.side - j0 < 64 ? plan.side - j0 : 64;
    std::memset(plan.strip, 0xFF, static_cast<std::size_t>(rows) * rowBytes);
    const std::uint64_t* column = plan.cells + static_cast<std::size_t>(j0) / 64;
    for (int i = 0; i < plan.side; ++i, column += plan.words) {
        const std::size_t byte = static_cast<std::size_t>(i) / 8;
        const auto point = static_cast<std::uint8_t>(~(0x80u >> (i % 8)));  // clears the pixel: black
        for (std::uint64_t bits = *column; bits != 0; bits &= bits - 1)
            plan.strip[static_cast<std::size_t>(__builtin_ctzll(bits)) * rowBytes + byte] &= point;
    }
}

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
    const bool bits = plan.cells != nullptr;
    const int colour = !bits && plan.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, side, side, bits ? 1 : 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // No filter and a fast deflate: on a plot's long runs of equal pixels the filters that
    // libpng tries by default make files larger and slower to write, as do higher levels.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_set_text(png, info, plan.texts, plan.textCount);
    png_write_info(png, info);
    if (bits) {
        const std::size_t rowBytes = (static_cast<std::size_t>(plan.side) + 7) / 8;
        for (int j0 = 0; j0 < plan.side; j0 += 64) {
            packStrip(plan, j0, rowBytes);
            for (int r = 0; r < 64 && j0 + r < plan.side; ++r)
                png_write_row(png, plan.strip + static_cast<std::size_t>(r) * rowBytes);
        }
    } else {
        const std::size_t rowBytes = static_cast<std::size_t>(plan.side) * static_cast<std::size_t>(plan.channels);
        for (int r = 0; r < plan.side; ++r) png_write_row(png, plan.pixels + static_cast<std::size_t>(r) * rowBytes);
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

namespace {

// Writes the file of a plan whose pixels or cells are set, with the texts, and when `scaled`
// (a distance plot) the chunk of its colour scale, from 0 to scaleTop.
bool write(const std::string& name, Plan plan, const PngText& text, bool scaled, double scaleTop) {
    std::string software = text.software, source = asUtf8(text.source), comment = text.comment;
    std::string softwareKey = "Software", sourceKey = "Source", commentKey = "Comment", scaleKey = "Scale";
    std::string scale = "viridis 0 " + shortest(scaleTop);
    std::string noLanguage;
    png_text chunks[4] = {plainChunk(softwareKey, software), plainChunk(sourceKey, source),
                          plainChunk(commentKey, comment), plainChunk(scaleKey, scale)};
    chunks[1].compression = PNG_ITXT_COMPRESSION_NONE;
    chunks[1].text_length = 0;
    chunks[1].itxt_length = source.size();
    chunks[1].lang = noLanguage.data();
    chunks[1].lang_key = noLanguage.data();
    plan.texts = chunks;
    plan.textCount = scaled ? 4 : 3;

    // Text already printed must reach standard output before a file named /dev/stdout does.
    std::fflush(stdout);
    plan.file = std::fopen(name.c_str(), "wb");
    if (plan.file == nullptr) {
        messages::error("could not open " + name);
        return false;
    }
    bool written = emit(plan);
    written = std::fflush(plan.file) == 0 && std::ferror(plan.file) == 0 && written;
    written = std::fclose(plan.file) == 0 && written;
    if (!written) messages::error("could not write " + name);
    return written;
}

}  // namespace

bool writePicture(const std::string& name, const engine::Result& drawn, int w, const PngText& text) {
    const engine::PictureCounts& counts = drawn.picture;
    if (!drawn.distancePlot && counts.side == drawn.nVectors) {
        // Packed straight from the cells' bits, 64 rows at a time: no byte per pixel.
        std::vector<std::uint8_t> strip(64 * ((static_cast<std::size_t>(counts.side) + 7) / 8));
        const Plan plan{nullptr, counts.side, nullptr, 1, counts.cells.data(),
                        engine::picture::wordsPerColumn(drawn.nVectors), strip.data(), nullptr, 0};
        return write(name, plan, text, false, 0);
    }
    const engine::picture::Image image = engine::picture::render(drawn, w);
    const Plan plan{nullptr, image.side, image.pixels.data(), image.channels, nullptr, 0, nullptr, nullptr, 0};
    return write(name, plan, text, image.channels == 3, image.scaleTop);
}
