/*
 * Outputs a mox object's histograms, parameters, series and recurrence points as text, to named
 * files or to standard output. The file versions go through writeHistogram, which returns false
 * when opening or writing fails; the dumps use dumpHistogram or, for the two cumulative
 * histograms, dumpCumulative. Histogram index 0 is skipped, and a negative count ends the data. On
 * a distance plot the histograms give no lines, though a named file is still created or emptied.
 */
#include <charconv>
#include <cstdio>
#include <iostream>
#include <vector>

#include "engine/mox.h"
#include "output/outfile.h"

namespace {

// Writes "l count" for l = 1 up to the end mark; a distance plot leaves the file empty.
bool writeHistogram(const std::string& name, const std::vector<mox::Count>& hist, bool distancePlot) {
    std::ofstream out;
    if (!outfile::open(out, name)) return false;
    if (!distancePlot) {
        std::vector<char> chunk(1 << 16);
        char* p = chunk.data();
        // A line takes at most 20 + 1 + 20 + 1 = 42 characters with 64-bit numbers, so 64 spare
        // bytes hold it and the 24-byte limits below are not reached.
        char* const flushAt = chunk.data() + chunk.size() - 64;  // room for one more line
        for (std::size_t l = 1; l < hist.size() && hist[l] >= 0; ++l) {
            p = std::to_chars(p, p + 24, l).ptr;
            *p++ = ' ';
            p = std::to_chars(p, p + 24, hist[l]).ptr;
            *p++ = '\n';
            if (p >= flushAt) {
                out.write(chunk.data(), p - chunk.data());
                p = chunk.data();
            }
        }
        // Sends what has gathered since the last full chunk; without it the final lines would be
        // lost.
        out.write(chunk.data(), p - chunk.data());
    }
    return outfile::close(out, name);
}

// Prints "l:\tcount" for l = 1 up to the end mark, one flushed line each.
void dumpHistogram(const std::vector<mox::Count>& hist, bool distancePlot) {
    if (distancePlot) return;
    for (std::size_t l = 1; l < hist.size() && hist[l] >= 0; ++l)
        std::cout << l << ":\t" << hist[l] << std::endl;
}

// The cumulative dumps show only the odd lengths from 3 up to nVectors.
void dumpCumulative(const std::vector<mox::Count>& hist, bool distancePlot, int nVectors) {
    if (distancePlot) return;
    // A negative nVectors becomes 0 before the cast, which would otherwise turn it into a huge
    // bound. With nVectors = 8 the lengths shown are 3, 5 and 7.
    for (std::size_t l = 3; l <= static_cast<std::size_t>(nVectors < 0 ? 0 : nVectors) && l < hist.size(); l += 2) {
        if (hist[l] < 0) break;
        std::cout << l << ":\t" << hist[l] << std::endl;
    }
}

}  // namespace

bool mox::showHistL(const std::string& name) const { return writeHistogram(name, histL, distancePlot); }
bool mox::showCumhistL(const std::string& name) const { return writeHistogram(name, cumhistL, distancePlot); }
bool mox::showHistV(const std::string& name) const { return writeHistogram(name, histV, distancePlot); }
bool mox::showCumhistV(const std::string& name) const { return writeHistogram(name, cumhistV, distancePlot); }
bool mox::showHistW(const std::string& name) const { return writeHistogram(name, histW, distancePlot); }
bool mox::showHistT1(const std::string& name) const { return writeHistogram(name, histT1, distancePlot); }
bool mox::showHistT2(const std::string& name) const { return writeHistogram(name, histT2, distancePlot); }

void mox::showHistL() const { dumpHistogram(histL, distancePlot); }
void mox::showCumhistL() const { dumpCumulative(cumhistL, distancePlot, nVectors); }
void mox::showHistV() const { dumpHistogram(histV, distancePlot); }
void mox::showCumhistV() const { dumpCumulative(cumhistV, distancePlot, nVectors); }
void mox::showHistW() const { dumpHistogram(histW, distancePlot); }
void mox::showHistT1() const { dumpHistogram(histT1, distancePlot); }
void mox::showHistT2() const { dumpHistogram(histT2, distancePlot); }

void mox::showParm() const {
    std::cout << "m: " << static_cast<long>(m) << "\tt: " << static_cast<long>(t)
              << "\te: " << static_cast<double>(e) << "\n";
}

void mox::showData() const {
    for (std::size_t i = 0; i < static_cast<std::size_t>(nPoints < 0 ? 0 : nPoints) && i < x.size(); ++i)
        std::printf("%5.2f\n", static_cast<double>(x[i]));
}

void mox::showMOX() const {
    // Needs the whole triple in points: with 7 floats stored, k = 0 and 1 pass (2 and 5 are below
    // 7) and k = 2 stops at 8.
    for (Count k = 0; k < nRecurrences && static_cast<std::size_t>(3 * k + 2) < points.size(); ++k) {
        const float* point = &points[static_cast<std::size_t>(3 * k)];
        std::printf("%6.0f\t%6.0f\t%f\n", static_cast<double>(point[0]), static_cast<double>(point[1]),
                    static_cast<double>(point[2]));
    }
}
