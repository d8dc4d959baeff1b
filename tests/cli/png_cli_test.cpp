/*
 * Runs the command-line program in a sandbox folder, lets it draw recurrence and distance plots
 * with --png, and compares the decoded image with the text the same run wrote. In the pixel tests
 * a series goes to a text file, one run writes both point list and picture, decode and pointsOf
 * load them, and one of two expect functions rebuilds the pixels from the points through blocksOf
 * and pixelOf. The other tests look at text chunks, console output, result files, error messages
 * and exit statuses. A picture that cannot be read comes back as an empty Decoded, so the size or
 * colour type is asserted before pixels are compared.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/picture.h"
#include "support/cli.h"
#include "tools/series.h"

// --png end to end: the picture libpng reads back from the file holds, pixel by pixel, what
// the point list of -r (written by the same run) says: each cell, or the grey of each block's
// count; a distance plot's colours; its text chunks; the options' errors.
namespace {

// A PNG file as libpng reads it: samples of 8 bits (1-bit grey expanded to 0 and 255).
struct Decoded {
    int width = 0, height = 0;
    int bitDepth = 0;                          // as stored
    // Starts at -1 because 0 is PNG_COLOR_TYPE_GRAY: a picture that was not read must not pass for
    // a grey one.
    int colourType = -1;                       // as stored
    int channels = 0;
    std::vector<std::uint8_t> pixels;          // rows from the top
    std::map<std::string, std::string> texts;  // keyword: text
    std::map<std::string, bool> utf8;          // keyword: an iTXt chunk
};

// Reads the whole picture with libpng's low-level calls and returns false when libpng reports an
// error. `out` may be half filled by then, which is why decode replaces it. The FILE stays the
// caller's to close.
bool readInto(std::FILE* file, Decoded& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng jumps back here on an error and setjmp returns nonzero.
    // png and info get their values before this line and keep them, so the cleanup can rely on
    // both.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    // Depth and colour type are taken before a transformation is requested, so a test can still
    // tell a 1-bit file from an 8-bit one after the samples have been expanded.
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    // Gives one byte per sample, which the grey comparison needs. It has to come before
    // png_read_update_info, which works the request into the row size and channel count asked for
    // below.
    if (out.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    // Counts expanded bytes, since it is asked after the update: a grey row of 296 pixels takes
    // 296 bytes here, not the 37 it has when packed.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    out.pixels.resize(rowBytes * static_cast<std::size_t>(out.height));
    // Rows are laid end to end without padding, so slot k of a grey picture is row k / width,
    // column k % width. One pass over the rows suits a picture that is not interlaced.
    for (int r = 0; r < out.height; ++r)
        png_read_row(png, out.pixels.data() + rowBytes * static_cast<std::size_t>(r), nullptr);
    // Reads on to the end of the file, so that text chunks standing after the image data are
    // collected too.
    png_read_end(png, info);
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    // A keyword that occurs twice keeps its last text, in both maps.
    for (int k = 0; k < count; ++k) {
        // libpng numbers the iTXt kinds above the tEXt and zTXt ones, so this comparison singles
        // them out. Their length stands in itxt_length, while text_length is 0 for them.
        const bool international = text[k].compression >= PNG_ITXT_COMPRESSION_NONE;
        out.texts[text[k].key] = std::string(text[k].text, international ? text[k].itxt_length : text[k].text_length);
        out.utf8[text[k].key] = international;
    }
    // Frees the text array along with info; the strings above had to be copied before this.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// A file that cannot be opened or decoded gives width 0, colour type -1 and no texts, so the
// failure shows in a caller's first check instead of ending the test program.
Decoded decode(const std::string& path) {
    Decoded image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return image;
    // An error halfway leaves sizes and some rows behind. Replacing the whole value keeps such a
    // picture from looking like a complete one.
    if (!readInto(file, image)) image = Decoded{};
    std::fclose(file);
    return image;
}

// The text of a chunk, "" when there is none.
std::string textOf(const Decoded& png, const std::string& key) {
    const auto found = png.texts.find(key);
    return found == png.texts.end() ? "" : found->second;
}

// A missing chunk gives false as well, so a check for false says something only together with a
// check of the chunk's text.
bool inUtf8(const Decoded& png, const std::string& key) {
    const auto found = png.utf8.find(key);
    return found != png.utf8.end() && found->second;
}

// A point of the list -r writes: column a, row b (from 1), value.
struct Point {
    int a, b;
    double value;
};

// Takes triples until an extraction fails; line ends count as plain white space. An empty or
// foreign text therefore gives an empty or short list and no error, and the callers assert on its
// size.
std::vector<Point> pointsOf(const std::string& text) {
    std::vector<Point> points;
    std::istringstream in(text);
    for (Point p; in >> p.a >> p.b >> p.value;) points.push_back(p);
    return points;
}

std::string seriesFile(const std::vector<double>& values) {
    std::string text;
    char value[32];
    for (const double v : values) {
        // Nine significant digits are enough to tell any two floats apart, so a float written here
        // can be read back unchanged.
        std::snprintf(value, sizeof value, "%.9g\n", v);
        text += value;
    }
    return text;
}

// The block (pixel row or column) of each index 0 .. n - 1 of a plot of side n drawn in
// `side` pixels: block c holds [floor(c n / side), floor((c + 1) n / side)).
std::vector<std::size_t> blocksOf(int n, int side) {
    // With n = 5 and side = 2, block 0 covers [0, 2) and block 1 covers [2, 5), giving {0, 0, 1,
    // 1, 1}. With side = n each index is its own block. A side above n would leave some blocks
    // without an index.
    std::vector<std::size_t> block;
    // c is 64 bits wide so that the products with n are too; 65536 * 65536 would not fit an int.
    for (long long c = 0; c < side; ++c)
        for (long long k = c * n / side; k < (c + 1) * n / side; ++k) block.push_back(static_cast<std::size_t>(c));
    return block;
}

// The pixel of a point: its slot in a picture of `side` pixels whose blocks are `block`.
std::size_t pixelOf(const Point& p, const std::vector<std::size_t>& block, int side) {
    // Points count from 1, the table from 0. b = 1 lands in the top row, so the picture is not
    // turned upside down. In 16 pixels a point in row block 2 and column block 5 has slot 2 * 16 +
    // 5 = 37.
    const std::size_t row = block[static_cast<std::size_t>(p.b - 1)], column = block[static_cast<std::size_t>(p.a - 1)];
    return row * static_cast<std::size_t>(side) + column;
}

// Every pixel of a recurrence plot's picture against the point list.
void expectRecurrencePixels(const Decoded& png, const std::vector<Point>& points, int n, int side) {
    const std::size_t pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    // A failed ASSERT leaves this helper before the loops below could index a pixel vector of the
    // wrong size.
    ASSERT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
    ASSERT_EQ(png.pixels.size(), pixels);
    std::vector<std::uint8_t> expected(pixels, 255);
    const std::vector<std::size_t> block = blocksOf(n, side);
    // One cell per pixel leaves two colours, and the file is then expected to be stored in 1 bit.
    // readInto has expanded the samples, so a listed cell is 0 and the rest stay at 255.
    if (side == n) {
        EXPECT_EQ(png.bitDepth, 1);
        for (const Point& p : points) expected[pixelOf(p, block, side)] = 0;
    } else {
        EXPECT_EQ(png.bitDepth, 8);
        // The cells of a block are counted because blocks can differ in size: 296 vectors in 37
        // pixels give 8 x 8 = 64 cells each, but in 16 pixels the blocks are 18 or 19 wide.
        std::vector<std::int64_t> counts(pixels, 0), cells(pixels, 0);
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) ++cells[pixelOf(Point{a, b, 1}, block, side)];
        for (const Point& p : points) ++counts[pixelOf(p, block, side)];
        // Subtracts 255 * count / cells from white, rounded to nearest in whole numbers. Of 64
        // cells, 16 hits give (8160 + 64) / 128 = 64 and grey 191; no hit gives 255 and 64 hits
        // give 0. Each block needs at least one cell, or this divides by zero.
        for (std::size_t k = 0; k < pixels; ++k)
            expected[k] = static_cast<std::uint8_t>(255 - (510 * counts[k] + cells[k]) / (2 * cells[k]));
    }
    // One message carries the number of wrong pixels and the first of them, as a shifted plot
    // would otherwise report thousands. `first` starts one past the last slot so that min can
    // lower it.
    std::size_t differing = 0, first = pixels;
    for (std::size_t k = 0; k < pixels; ++k)
        if (png.pixels[k] != expected[k]) {
            ++differing;
            first = std::min(first, k);
        }
    EXPECT_EQ(differing, 0u) << "first at row " << first / static_cast<std::size_t>(side) << ", column "
                             << first % static_cast<std::size_t>(side);
}

// Every pixel of a distance plot's picture against the point list: the viridis index of each
// cell's distance, or block's mean, to within one (the list has six digits), white where the
// list has nothing; the scale's top the largest of them.
void expectDistancePixels(const Decoded& png, const std::vector<Point>& points, int n, int side) {
    const std::size_t pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    ASSERT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png.bitDepth, 8);
    ASSERT_EQ(png.pixels.size(), 3 * pixels);
    const std::vector<std::size_t> block = blocksOf(n, side);
    // The mean is taken over the listed cells of a block alone, unlike the grey rule above, which
    // divides by all of its cells.
    std::vector<double> sums(pixels, 0);
    std::vector<int> cells(pixels, 0);
    for (const Point& p : points) {
        sums[pixelOf(p, block, side)] += p.value;
        ++cells[pixelOf(p, block, side)];
    }
    // The top is the largest block mean, which can lie below the largest single distance once
    // several cells share a pixel.
    double top = 0;
    for (std::size_t k = 0; k < pixels; ++k)
        if (cells[k] > 0) top = std::max(top, sums[k] / cells[k]);
    const std::string scale = textOf(png, "Scale");
    // rfind from position 0 can match at the start alone, which makes this a prefix test. The
    // prefix is ten characters long, hence substr(10); a missing chunk fails here, before substr
    // could throw.
    ASSERT_EQ(scale.rfind("viridis 0 ", 0), 0u) << scale;
    const double written = std::stod(scale.substr(10));
    // The top rebuilt from six-digit values is slightly off, so the tolerance is relative: for a
    // top of 20 it is 0.0002.
    EXPECT_NEAR(written, top, 1e-5 * top);
    std::size_t differing = 0;
    // Gives up after five wrong pixels to keep the log readable.
    for (std::size_t k = 0; k < pixels && differing < 5; ++k) {
        const std::uint8_t* got = &png.pixels[3 * k];
        std::vector<int> indices;  // the scale's indices of this colour (a few colours appear twice)
        for (int index = 0; index < 256; ++index)
            if (std::equal(got, got + 3, engine::picture::viridis(index))) indices.push_back(index);
        bool right = false;
        if (cells[k] == 0) {
            right = got[0] == 255 && got[1] == 255 && got[2] == 255;
        } else {
            // Half the top gives floor(127.5) = 127, so indices 126 to 128 pass. Rounding in the
            // list can push the largest mean from 255 down to 254, which the tolerance covers. A
            // colour outside the scale has no index and fails.
            const double level = std::floor(255 * (sums[k] / cells[k]) / written);
            for (const int index : indices) right = right || std::abs(index - level) <= 1;
        }
        if (!right) {
            ++differing;
            ADD_FAILURE() << "pixel row " << k / static_cast<std::size_t>(side) << ", column "
                          << k % static_cast<std::size_t>(side) << ": " << int{got[0]} << " " << int{got[1]} << " "
                          << int{got[2]} << ", cells " << cells[k];
        }
    }
}

// Runs the program on MOX_THREADS threads.
cli::Result runOn(const cli::Sandbox& box, const char* threads, std::vector<std::string> args) {
    // After -c and its script the shell takes the next argument as $0, here the program, and the
    // others as $@. exec puts the program in the shell's place, so the status is its own, and the
    // quotes keep arguments with spaces whole.
    args.insert(args.begin(), {"-c", std::string("MOX_THREADS=") + threads + " exec \"$0\" \"$@\"", cli::binary()});
    return box.run(args, "/bin/sh");
}

// Both series have 300 values, and the plot sizes expected in the tests below rest on that number.
void writeData(const cli::Sandbox& box) {
    box.write("a.txt", seriesFile(series::lorenzX(300, 1)));
    box.write("b.txt", seriesFile(series::lorenzX(300, 2)));
}

TEST(Png, EveryPixelAsThePointListSays) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* threads;
        // n is what the embedding leaves of 300 values, 300 - (m - 1) * t: with m = 3 and t = 2 it
        // is 296. side equals n when --png-size is absent or 0.
        int n, side;
        std::string comment;
    };
    const Case cases[] = {
        {"cell by cell", {"-m", "3", "-t", "2", "-e", "2"}, "1", 296, 296,
         "m=3 t=2 e=2 w=1 norm=EUCLIDEAN N=296 mode=RP"},
        {"maximum norm, Theiler window 7", {"-m", "3", "-t", "2", "-e", "1.5", "-n", "MAX", "-w", "7"}, "3", 296, 296,
         "m=3 t=2 e=1.5 w=7 norm=MAX N=296 mode=RP"},
        {"cross, minimum norm", {"-j", "b.txt", "-m", "2", "-t", "3", "-e", "2", "-n", "MIN"}, "3", 297, 297,
         "m=2 t=3 e=2 w=1 norm=MIN N=297 mode=CRP"},
        {"--png-size 0", {"-m", "3", "-t", "2", "-e", "2", "--png-size", "0"}, "3", 296, 296,
         "m=3 t=2 e=2 w=1 norm=EUCLIDEAN N=296 mode=RP"},
        {"--png-size N", {"-m", "3", "-t", "2", "-e", "2", "--png-size", "296"}, "1", 296, 296,
         "m=3 t=2 e=2 w=1 norm=EUCLIDEAN N=296 mode=RP"},
        {"joint, 16 pixels", {"-j", "b.txt", "-J", "-m", "3", "-t", "2", "-e", "4", "--png-size", "16"}, "1", 296, 16,
         "m=3 t=2 e=4 w=1 norm=EUCLIDEAN N=296 mode=JRP"},
        {"order patterns, 50 pixels", {"-n", "OP", "-m", "3", "--png-size", "50"}, "3", 298, 50,
         "m=3 t=1 e=0.001 w=1 norm=OP N=298 mode=RP"},
        {"no Theiler window, 37 pixels", {"-m", "3", "-t", "2", "-e", "2", "-w", "0", "--png-size", "37"}, "3", 296, 37,
         "m=3 t=2 e=2 w=0 norm=EUCLIDEAN N=296 mode=RP"},
        {"Theiler window 30, 295 pixels", {"-m", "3", "-t", "2", "-e", "3", "-w", "30", "--png-size", "295"}, "1", 296,
         295, "m=3 t=2 e=3 w=30 norm=EUCLIDEAN N=296 mode=RP"},
        {"distances cell by cell", {"-m", "2", "-t", "2", "-e", "-1"}, "1", 298, 298,
         "m=2 t=2 e=-1 w=1 norm=EUCLIDEAN N=298 mode=RP"},
        {"cross distances, Theiler window 3, 20 pixels", {"-j", "b.txt", "-e", "-1", "-w", "3", "--png-size", "20"},
         "3", 300, 20, "m=1 t=1 e=-1 w=3 norm=EUCLIDEAN N=300 mode=CRP"},
        {"joint distances, maximum norm, 23 pixels",
         {"-j", "b.txt", "-J", "-m", "2", "-e", "-1", "-n", "MAX", "--png-size", "23"}, "1", 299, 23,
         "m=2 t=1 e=-1 w=1 norm=MAX N=299 mode=JRP"},
    };
    cli::Sandbox box;
    writeData(box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-s", "-i", "a.txt", "-r", "plot.txt", "--png", "plot.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cli::Result r = runOn(box, c.threads, args);
        // The cases share their output names, so the status is asserted first; otherwise files
        // left by the case before could be read as this one's.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Decoded png = decode(box.path("plot.png"));
        ASSERT_EQ(png.width, c.side);
        ASSERT_EQ(png.height, c.side);
        EXPECT_EQ(textOf(png, "Comment"), c.comment);
        const std::vector<Point> points = pointsOf(box.read("plot.txt"));
        // With no points an all-white picture would pass, and the case would test nothing.
        ASSERT_FALSE(points.empty());
        // The cases with e=-1 have distances in their list; the expected comment serves to
        // recognise them.
        if (c.comment.find("e=-1") != std::string::npos) expectDistancePixels(png, points, c.n, c.side);
        else expectRecurrencePixels(png, points, c.n, c.side);
    }
}

// A plot of more than 8192 vectors is drawn in 2048 pixels unless asked otherwise: values that
// come back after 3000 steps, m = 1, e = 0.5 (recurrent exactly where equal).
TEST(Png, ALargePlotInTheDefaultSide) {
    std::vector<double> values;
    for (int k = 0; k < 8193; ++k) values.push_back(k % 3000);
    cli::Sandbox box;
    box.write("long.txt", seriesFile(values));
    const cli::Result r = runOn(box, "3", {"-s", "-i", "long.txt", "-e", "0.5", "-r", "plot.txt", "--png", "plot.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded png = decode(box.path("plot.png"));
    ASSERT_EQ(png.width, 2048);
    EXPECT_EQ(textOf(png, "Comment"), "m=1 t=1 e=0.5 w=1 norm=EUCLIDEAN N=8193 mode=RP");
    const std::vector<Point> points = pointsOf(box.read("plot.txt"));
    // Equal values lie 3000 or 6000 steps apart, which makes 8193 - 3000 = 5193 and 8193 - 6000 =
    // 2193 pairs. Each pair is listed on both sides of the diagonal; the diagonal itself is not in
    // the count.
    ASSERT_EQ(points.size(), 2u * (5193 + 2193));
    // 8193 is 4 * 2048 + 1: the last block is 5 cells wide and the others 4, so uneven blocks are
    // covered as well.
    expectRecurrencePixels(png, points, 8193, 2048);
}

// The chunks: the program and its version, the data files (UTF-8, a byte that is not made
// so), the threshold a rate search found, exactly as the results line gives it.
TEST(Png, TheTextChunks) {
    cli::Sandbox box;
    writeData(box);
    // The literal is broken after \xA9 because a \x escape takes every hexadecimal digit that
    // follows, and the e of "es" is one.
    box.write("donn\xC3\xA9" "es.txt", box.read("b.txt"));
    // The byte E9 opens a three-byte sequence in UTF-8, but a point follows. The chunk is expected
    // to hold EF BF BD, the replacement character U+FFFD, in its place.
    box.write("caf\xE9.txt", box.read("b.txt"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string source;
    };
    const Case cases[] = {
        {"one file", {"-i", "a.txt", "-e", "2"}, "a.txt"},
        {"two files, one UTF-8 name", {"-i", "a.txt", "-j", "donn\xC3\xA9" "es.txt", "-e", "2"},
         "a.txt\ndonn\xC3\xA9" "es.txt"},
        {"a name that is not UTF-8", {"-i", "caf\xE9.txt", "-e", "2"}, "caf\xEF\xBF\xBD.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-s", "--png", "p.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(box.run(args).status, 0);
        const Decoded png = decode(box.path("p.png"));
        EXPECT_EQ(textOf(png, "Software"), "mox 1.13z (2006/03/09 12:00:00)");
        EXPECT_FALSE(inUtf8(png, "Software"));
        EXPECT_EQ(textOf(png, "Source"), c.source);
        EXPECT_TRUE(inUtf8(png, "Source"));
        EXPECT_EQ(png.texts.count("Scale"), 0u);
    }
    // The threshold comes out of the search and is not known here, so the picture's comment and
    // the results file are checked against each other.
    const cli::Result r = box.run({"-s", "-i", "a.txt", "-m", "3", "--rr", "0.05", "-o", "r.txt", "--png", "p.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string comment = textOf(decode(box.path("p.png")), "Comment");
    const std::string results = box.read("r.txt");
    // The results line's fields from "first" on: first, last, e, N, m, t, w.
    std::istringstream line(results.substr(results.find('\n') + 1));
    std::string field;
    std::vector<std::string> fields;
    while (std::getline(line, field, '\t')) fields.push_back(field);
    // e is read at index 21, which puts w, the last field named above, at 25; hence at least 26
    // fields.
    ASSERT_GE(fields.size(), 26u) << results;
    // e is the position of the blank before "e=", so the number starts at e + 3 and ends at the
    // next blank. The checks below cover the number and the text on either side.
    const std::size_t e = comment.find(" e="), end = comment.find(' ', e + 1);
    ASSERT_NE(e, std::string::npos) << comment;
    EXPECT_EQ(std::stof(comment.substr(e + 3, end - e - 3)), std::stof(fields[21])) << comment;
    EXPECT_EQ(comment.substr(0, e), "m=3 t=1");
    EXPECT_EQ(comment.substr(end), " w=1 norm=EUCLIDEAN N=298 mode=RP");
}

// --png adds its console line and leaves every other output as it was; -f PNG still writes text.
TEST(Png, TheOtherOutputsStayAsTheyWere) {
    cli::Sandbox box;
    writeData(box);
    const std::vector<std::string> plain{"-i", "a.txt", "-m", "3", "-e", "2", "-o", "r1.txt", "-r", "p1.txt"};
    std::vector<std::string> drawn{"-i", "a.txt", "-m", "3", "-e", "2", "-o", "r2.txt", "-r", "p2.txt", "-f", "PNG"};
    const cli::Result before = box.run(plain);
    drawn.insert(drawn.end(), {"--png", "p.png"});
    const cli::Result after = box.run(drawn);
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(box.read("r1.txt"), box.read("r2.txt"));
    EXPECT_EQ(box.read("p1.txt"), box.read("p2.txt"));
    const std::string line = "Write recurrence plot to image file (PNG): \x1b[1mp.png\x1b[0m\n";
    std::string expected = before.out;
    // Turns the first run's output into what the second should print. A replaced name no longer
    // matches the search, so the inner loop ends.
    for (const char* name : {"r1.txt", "p1.txt"})
        for (std::size_t at; (at = expected.find(name)) != std::string::npos;)
            expected.replace(at, 2, name[0] == 'r' ? "r2" : "p2");
    // The picture's line is expected directly before the one about the results.
    const std::size_t results = expected.find("Write RQA results");
    ASSERT_NE(results, std::string::npos) << expected;
    expected.insert(results, line);
    EXPECT_EQ(cli::masked(after.out), cli::masked(expected));
}

TEST(Png, Errors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
        // The table expects 2 where the options alone are wrong, and 1 where the length of the
        // data has to be known first.
        int status;
    };
    const std::string one =
        "ERROR: --png cannot be used with --window, --surrogates or --embedding: it draws one analysis\n";
    const std::string range = "ERROR: --png-size must be 0 or lie between 16 and 65536\n";
    const Case cases[] = {
        {"a side without a picture", {"--png-size", "16"}, "ERROR: --png-size needs --png\n", 2},
        {"windows", {"--png", "p.png", "--window", "50"}, one, 2},
        {"surrogates", {"--png", "p.png", "--surrogates", "3"}, one, 2},
        {"the estimate alone", {"--png", "p.png", "--embedding"}, one, 2},
        {"a side of 15", {"--png", "p.png", "--png-size", "15"}, range, 2},
        {"a side of 65537", {"--png", "p.png", "--png-size", "65537"}, range, 2},
        {"a negative side", {"--png", "p.png", "--png-size", "-16"},
         "ERROR: --png-size needs a whole number of at least 0, not '-16'\n", 2},
        {"a side that is no number", {"--png", "p.png", "--png-size", "x"},
         "ERROR: --png-size needs a whole number of at least 0, not 'x'\n", 2},
        {"a side larger than the plot", {"--png", "p.png", "--png-size", "301", "-o", "r.txt"},
         "ERROR: --png-size 301 is larger than the plot (300 vectors)\n", 1},
        {"larger than the plot the embedding leaves", {"--png", "p.png", "--png-size", "300", "-m", "2", "-o", "r.txt"},
         "ERROR: --png-size 300 is larger than the plot (299 vectors)\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a fresh box, so a p.png or r.txt found afterwards could come from this run
        // alone.
        cli::Sandbox box;
        writeData(box);
        std::vector<std::string> args{"-s", "-i", "a.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cli::Result r = box.run(args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(box.exists("p.png"));
        // Matters for the two cases that pass -o: the size error must come before results are
        // written.
        EXPECT_FALSE(box.exists("r.txt"));
    }
    cli::Sandbox box;
    // One value more than the limit of 65536; with no -m each value is a vector of its own.
    box.write("long.txt", seriesFile(std::vector<double>(65537, 1.0)));
    const cli::Result r = box.run({"-s", "-i", "long.txt", "--png", "p.png", "--png-size", "0"});
    EXPECT_EQ(r.err, "ERROR: --png-size 0 draws at most 65536 vectors cell by cell; the plot has 65537\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(box.exists("p.png"));
}

// A picture that cannot be written loses nothing else.
TEST(Png, AFileThatCannotBeWritten) {
    // The first two paths fail on opening, one being a directory and the other leading through a
    // plain file. /dev/full opens normally and refuses the data, which reaches the other message.
    const struct {
        const char* name;
        const char* file;
        std::string err;
    } cases[] = {
        {"a folder", ".", "ERROR: could not open .\n"},
        {"under a file", "a.txt/p.png", "ERROR: could not open a.txt/p.png\n"},
        {"a full disk", "/dev/full", "ERROR: could not write /dev/full\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cli::Sandbox box;
        writeData(box);
        const cli::Result r = box.run({"-s", "-i", "a.txt", "-e", "2", "--png", c.file, "-q", "v.txt", "-o", "r.txt"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        // The status is 1, yet both other outputs must hold at least one complete line.
        EXPECT_NE(box.read("v.txt").find('\n'), std::string::npos);
        EXPECT_NE(box.read("r.txt").find('\n'), std::string::npos);
    }
}

}  // namespace
