#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/mox.h"
#include "output/numtext.h"
#include "output/outfile.h"
#include "output/version.h"

namespace {

constexpr const char* progressLabel = "Write MOX file";

void putLE16(std::ostream& out, std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFFu), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void putLE32(std::ostream& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFFu), static_cast<char>((value >> 8) & 0xFFu),
                           static_cast<char>((value >> 16) & 0xFFu), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

// "Vantor 1.14 (2006/03/08 15:21:44), " and the credit, made from the revision keywords.
std::string softwareText() {
    return "Vantor " + versionText("$Revision: 1.14 $($Date: 2006/03/08 15:21:44 $)") + ", written by the mox developers";
}

std::string descriptionText(int mode) {
    switch (mode) {
    case MOX: return "Recurrence Plot";
    case CMOX: return "Cross Recurrence Plot";
    case JMOX: return "Joint Recurrence Plot";
    default: return "";
    }
}

}  // namespace

int mox::put2bytes(std::ofstream& out, short value) {
    putLE16(out, static_cast<std::uint16_t>(value));
    return 0;
}

int mox::put4bytes(std::ofstream& out, int value) {
    putLE32(out, static_cast<std::uint32_t>(value));
    return 0;
}

int mox::tiffField(std::ofstream& out, int tag, fieldtype type, std::uint32_t count,
                   std::uint32_t value, std::uint32_t offset) {
    switch (type) {
    case ASCII:
    case SHORT:
    case LONG:
    case RATIONAL: break;
    default: return 0;
    }
    putLE16(out, static_cast<std::uint16_t>(tag));
    putLE16(out, static_cast<std::uint16_t>(type + 1));
    putLE32(out, count);
    if (type == SHORT) {
        putLE16(out, static_cast<std::uint16_t>(value));
        putLE16(out, static_cast<std::uint16_t>(offset));
    } else if (type == LONG) {
        putLE32(out, value);
    } else {
        putLE32(out, offset);
    }
    return 0;
}

bool mox::showMOX(const std::string& name) const {
    std::ofstream out;
    if (!outfile::open(out, name)) return false;

    const Count stored = std::min<Count>(nRecurrences, static_cast<Count>(points.size() / 3));
    const long total = static_cast<long>(3 * nRecurrences - 3);
    const long step = std::max(1, nVectors / 10);
    // The bar is drawn for every k with 3k a multiple of step, that is every `period` points.
    const Count period = step % 3 == 0 ? step / 3 : step;
    Count nextDraw = 0;
    std::vector<char> chunk(1 << 20);
    char* p = chunk.data();
    char* const flushAt = chunk.data() + chunk.size() - 128;  // room for one more line
    // Points come column by column, so the first number's text (and its space) is made once
    // per column and copied 16 bytes at a time.
    char column[48] = {};
    std::size_t columnLength = 0;  // 0: none made yet
    std::uint32_t columnBits = 0;  // the float whose text `column` holds, bit for bit
    for (Count k = 0; k < stored; ++k) {
        if (k == nextDraw) {
            if (!silent) progressmeter(static_cast<long>(3 * k), total, progressLabel);
            nextDraw += period;
        }
        const float* point = &points[static_cast<std::size_t>(3 * k)];
        std::uint32_t bits;
        std::memcpy(&bits, point, sizeof bits);
        if (columnLength == 0 || bits != columnBits) {
            char* end = numtext::appendGeneral6(column, static_cast<double>(point[0]));
            *end++ = ' ';
            columnLength = static_cast<std::size_t>(end - column);
            columnBits = bits;
        }
        std::memcpy(p, column, 16);
        p += columnLength;
        p = numtext::appendGeneral6(p, static_cast<double>(point[1]));
        *p++ = ' ';
        p = numtext::appendGeneral6(p, static_cast<double>(point[2]));
        *p++ = '\n';
        if (p >= flushAt) {
            out.write(chunk.data(), p - chunk.data());
            p = chunk.data();
        }
    }
    out.write(chunk.data(), p - chunk.data());
    if (!silent) progressmeter(total, total, progressLabel);

    const bool written = outfile::close(out, name);
    if (!silent) std::fputs("\n", stdout);
    return written;
}

namespace {

// x86_64i: 16-bit samples, so the raster and every offset after it grow by N*N bytes.
constexpr std::uint64_t sampleBytes = variant::x86_64i ? 2 : 1;

// Where the parts of the TIFF image of an N x N plot lie: the header, the raster, the
// directory, then the texts and the resolution.
struct TiffLayout {
    TiffLayout(std::int64_t nVectors, const std::string& name, int mode)
        : n(nVectors > 0 ? static_cast<std::uint64_t>(nVectors) : 0), rasterBytes(sampleBytes * n * n),
          description(descriptionText(mode)), software(softwareText()),
          entries(description.empty() ? 15 : 16), textStart(rasterBytes + 12 * entries + 14),
          descriptionAt(textStart + name.size()), resolutionAt(descriptionAt + description.size()),
          softwareAt(resolutionAt + 16), dateAt(softwareAt + software.size()) {}

    // Every offset, and the end of the file, within the 32 bits of TIFF.
    bool fits() const { return dateAt + 20 <= std::uint64_t{1} << 32; }

    std::uint64_t n;              // side of the plot
    std::uint64_t rasterBytes;    // the samples, row by row
    std::string description;      // ImageDescription; empty for none
    std::string software;         // Software
    std::uint64_t entries;        // directory entries
    std::uint64_t textStart;      // first byte after the directory: the document name
    std::uint64_t descriptionAt;  // offset of the description
    std::uint64_t resolutionAt;   // offset of the two resolutions
    std::uint64_t softwareAt;     // offset of the software text
    std::uint64_t dateAt;         // offset of the date, the last 20 bytes
};

}  // namespace

bool mox::tiffTooLarge(Count nVectors, const std::string& name, int mode) {
    return !TiffLayout(nVectors, name, mode).fits();
}

bool mox::showMOX(const std::string& name, const std::string&) const {
    constexpr double white = variant::x86_64i ? 65535.0 : 255.0;
    const TiffLayout layout(nVectors, name, mode);
    if (!layout.fits()) {
        messages::error("recurrence plot too large for a TIFF image: " + name);
        return false;
    }
    const std::uint64_t n = layout.n, rasterBytes = layout.rasterBytes;
    const std::string& description = layout.description;
    const std::string& software = layout.software;

    std::ofstream out;
    if (!outfile::open(out, name)) return false;

    const Count stored = std::min<Count>(nRecurrences, static_cast<Count>(points.size() / 3));
    float vmax = 0.0f;
    for (Count k = 0; k < stored; ++k) {
        const float value = points[static_cast<std::size_t>(3 * k + 2)];
        if (value > vmax) vmax = value;
    }

    std::vector<unsigned char> raster(static_cast<std::size_t>(rasterBytes), 0);
    const long total = static_cast<long>(3 * nRecurrences - 3);
    const long step = std::max(1L, total / 100);
    for (Count k = 0; k < stored; ++k) {
        if (!silent && (3 * k) % step == 0) progressmeter(static_cast<long>(3 * k), total, progressLabel);
        const float* point = &points[static_cast<std::size_t>(3 * k)];
        const long a = static_cast<long>(point[0]);  // column a - 1
        const long b = static_cast<long>(point[1]);  // row b - 1
        if (a < 1 || b < 1 || static_cast<std::uint64_t>(a) > n || static_cast<std::uint64_t>(b) > n) continue;
        const std::uint64_t column = static_cast<std::uint64_t>(a) - 1, row = static_cast<std::uint64_t>(b) - 1;
        // A level is truncated toward zero; NaN and a vmax of 0 give black.
        const double level = vmax > 0.0f ? white * static_cast<double>(point[2]) / static_cast<double>(vmax) : 0.0;
        const auto sample = level >= 1.0 ? static_cast<std::uint32_t>(std::min(level, white)) : 0u;
        const std::size_t at = static_cast<std::size_t>(sampleBytes * (row * n + column));
        raster[at] = static_cast<unsigned char>(sample & 0xFFu);
        if (sampleBytes == 2) raster[at + 1] = static_cast<unsigned char>(sample >> 8);
    }
    if (!silent) progressmeter(total, total, progressLabel);

    const auto u32 = [](std::uint64_t value) { return static_cast<std::uint32_t>(value); };
    out.write("II", 2);
    putLE16(out, 42);
    putLE32(out, u32(rasterBytes + 8));
    out.write(reinterpret_cast<const char*>(raster.data()), static_cast<std::streamsize>(raster.size()));

    putLE16(out, static_cast<std::uint16_t>(layout.entries));
    const std::uint32_t bitsPerSample = 8 * sampleBytes;
    tiffField(out, 256, LONG, 1, u32(n), 0);             // ImageWidth
    tiffField(out, 257, LONG, 1, u32(n), 0);             // ImageLength
    tiffField(out, 258, SHORT, 1, bitsPerSample, 0);     // BitsPerSample
    tiffField(out, 259, SHORT, 1, 1, 0);                 // Compression: none
    tiffField(out, 262, SHORT, 1, 1, 0);                 // PhotometricInterpretation: 0 is black
    tiffField(out, 269, ASCII, u32(name.size()), 0, u32(layout.textStart));  // DocumentName
    if (!description.empty())
        tiffField(out, 270, ASCII, u32(description.size()), 0, u32(layout.descriptionAt));  // ImageDescription
    tiffField(out, 273, LONG, 1, 8, 0);                  // StripOffsets
    tiffField(out, 277, SHORT, 1, 1, 0);                 // SamplesPerPixel
    tiffField(out, 278, LONG, 1, u32(n), 0);             // RowsPerStrip
    tiffField(out, 279, LONG, 1, u32(rasterBytes), 0);   // StripByteCounts
    tiffField(out, 282, RATIONAL, 1, 0, u32(layout.resolutionAt));      // XResolution
    tiffField(out, 283, RATIONAL, 1, 0, u32(layout.resolutionAt + 8));  // YResolution
    tiffField(out, 296, SHORT, 1, 2, 0);                 // ResolutionUnit: inch
    tiffField(out, 305, ASCII, u32(software.size()), 0, u32(layout.softwareAt));  // Software
    tiffField(out, 306, ASCII, 20, 0, u32(layout.dateAt));  // DateTime
    putLE32(out, 0);

    out.write(name.data(), static_cast<std::streamsize>(name.size()));
    out.write(description.data(), static_cast<std::streamsize>(description.size()));
    putLE32(out, 72);
    putLE32(out, 1);
    putLE32(out, 72);
    putLE32(out, 1);
    out.write(software.data(), static_cast<std::streamsize>(software.size()));
    char stamp[20] = {};
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local || std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local) == 0)
        std::fill(stamp, stamp + sizeof stamp, '\0');
    out.write(stamp, sizeof stamp);

    const bool written = outfile::close(out, name);
    if (!silent) std::fputs("\n", stdout);
    return written;
}
