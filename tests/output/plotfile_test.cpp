/*
 * Drives showMOX on small hand-built objects and checks the TIFF image or text file it leaves
 * behind, plus what it prints. A test fills an object through setPoints with triples (a, b,
 * value), calls the writer, then reads the file back and compares it with bytes, samples or lines
 * worked out by hand. Expected files are assembled by one set of helpers and decoded by another,
 * so the writer's own arithmetic is not reused. Layout figures depend on variant::x86_64i, which
 * doubles the sample size and moves what follows the raster. The last test hands the image to
 * external tools, when installed, as an independent reading.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "engine/variant.h"
#include "output/fixture.h"

namespace {

using outputtest::TempDir;
using outputtest::blankObject;
using outputtest::readFile;
using outputtest::setPoints;

// The x86_64i image holds 16-bit samples: the raster and every offset after it grow by N*N.
constexpr int sampleBytes = variant::x86_64i ? 2 : 1;
constexpr int white = variant::x86_64i ? 65535 : 255;
// Its length enters the expected offsets: the date starts right after this text, and entry 305
// carries the plain length with no terminating zero counted.
const std::string software = "Vantor 1.14 (2006/03/08 15:21:44), written by the mox developers";

// The casts through unsigned char keep a byte such as 0xFF at 255; a signed char would spread its
// sign into the upper bits. at() throws on a file that is too short, so a truncated file fails the
// test instead of being read past its end.
std::uint32_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at))) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8;
}

// The low half comes first, and the shift binds tighter than the bitwise or: bytes 0C 00 00 00
// give 12 | 0 << 16 = 12.
std::uint32_t le32(const std::string& bytes, std::size_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

// Little-endian byte builder for expected files.
struct Bytes {
    std::string s;
    // Each builder method returns the object itself, so a whole file can be written as one chain
    // in file order.
    Bytes& text(const std::string& t) { s += t; return *this; }
    // Only the low 16 bits are kept, and u32 relies on this order by sending its low half first:
    // 210 becomes D2 00 00 00.
    Bytes& u16(std::uint32_t v) { s += static_cast<char>(v & 0xFF); s += static_cast<char>(v >> 8 & 0xFF); return *this; }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // One directory entry is 2 + 2 + 4 + 4 = 12 bytes. Writing a 16-bit value (type 3) as 32 bits
    // still gives the right field, because in little-endian order the value fills the first two
    // bytes and zeros fill the rest.
    Bytes& entry(std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        return u16(tag).u16(type).u32(count).u32(value);
    }
};

// The raster samples of an image of N by N, top row first.
std::vector<int> rasterOf(const std::string& file, int n) {
    std::vector<int> samples;
    for (int k = 0; k < n * n; ++k) {
        // Samples start at byte 8, straight after the file header, and k counts pixels, so it is
        // scaled by the sample size.
        const std::size_t at = 8 + static_cast<std::size_t>(k * sampleBytes);
        samples.push_back(static_cast<int>(sampleBytes == 2 ? le16(file, at) : static_cast<unsigned char>(file.at(at))));
    }
    return samples;
}

// Runs a writer and returns what it printed.
struct Printed {
    bool ok;
    std::string out, err;
};

// Standard output and standard error are captured apart because the progress bar goes to one and
// the closing line feed to the other. GoogleTest allows one capture per stream at a time, so both
// must be collected before the next call.
template <class Write>
Printed capture(Write write) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = write();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {ok, out, err};
}

// Checks that the 20 DateTime bytes at `at` read "YYYY-MM-DD hh:mm:ss" and a zero byte.
void expectDateForm(const std::string& file, std::size_t at) {
    // A failed ASSERT leaves only this helper, not the calling test; it keeps substr and the
    // indexing below within the file.
    ASSERT_GE(file.size(), at + 20);
    const std::string stamp = file.substr(at, 20);
    // A 'd' stands for any digit and every other character for itself. The pattern covers bytes 0
    // to 18; byte 19, the terminating zero, is checked after the loop.
    const std::string form = "dddd-dd-dd dd:dd:dd";
    for (std::size_t k = 0; k < form.size(); ++k) {
        if (form[k] == 'd') EXPECT_TRUE(stamp[k] >= '0' && stamp[k] <= '9') << stamp;
        else EXPECT_EQ(stamp[k], form[k]) << stamp;
    }
    EXPECT_EQ(stamp[19], '\0');
}

// Runs the test body inside `dir`, so the writers see a short file name.
class InDirectory {
public:
    // getcwd with a null buffer allocates the string itself, so this object owns it and frees it
    // in the destructor. The working directory belongs to the whole process, hence the restore at
    // the end of the scope.
    explicit InDirectory(const std::string& dir) : previous_(getcwd(nullptr, 0)) {
        // ADD_FAILURE is used because the ASSERT macros return from the function, which a
        // constructor or destructor does not permit.
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
    }
    ~InDirectory() {
        if (chdir(previous_) != 0) ADD_FAILURE() << "cannot return to " << previous_;
        std::free(previous_);
    }
    // A copy would hold the same pointer, and the string would be freed twice.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    char* previous_;
};

TEST(PlotImage, TwoByTwoRecurrencePlotLayoutByteForByte) {
    TempDir dir;
    // Declared after dir and so destroyed before it: the process has left the directory by the
    // time TempDir's destructor runs. The short name matters because the file stores the name as
    // it was passed, here 5 bytes.
    InDirectory inside(dir.path(""));
    auto object = blankObject(2);
    setPoints(*object, {1, 1, 1, 2, 1, 1, 2, 2, 1});
    ASSERT_TRUE(object->showMOX("p.tif", "tif"));
    const std::string file = readFile("p.tif");

    // Offsets by hand: B = N*N + 12*16 + 14 = 210 for 8-bit samples, 214 for 16-bit ones.
    const std::uint32_t s = static_cast<std::uint32_t>(software.size());
    // Header 8, raster 4, entry count 2, sixteen entries of 12 and a closing offset of 4 add up to
    // 210; 16-bit samples add 4 more raster bytes.
    const std::uint32_t b = variant::x86_64i ? 214 : 210;
    Bytes expected;
    // The header ends with the directory's offset, 8 bytes of header plus the raster: 8 + 4 = 12,
    // or 8 + 8 = 16. The raster is built with an explicit length because its zero bytes would
    // otherwise end the string.
    expected.text("II").u16(42).u32(variant::x86_64i ? 16 : 12);
    // Row 0 holds (1, 1) and (2, 1), row 1 only (2, 2).
    if (variant::x86_64i) expected.text(std::string("\xFF\xFF\xFF\xFF\x00\x00\xFF\xFF", 8));
    else expected.text(std::string("\xFF\xFF\x00\xFF", 4));
    // TIFF wants entries in ascending tag order. The offsets follow the data blocks behind the
    // directory: name at b, description at b + 5, the two resolutions at b + 20 and b + 28 (8
    // bytes each), software at b + 36 and the date after it.
    expected.u16(16)
        .entry(256, 4, 1, 2)
        .entry(257, 4, 1, 2)
        .entry(258, 3, 1, variant::x86_64i ? 16 : 8)
        .entry(259, 3, 1, 1)
        .entry(262, 3, 1, 1)
        .entry(269, 2, 5, b)
        .entry(270, 2, 15, b + 5)
        .entry(273, 4, 1, 8)
        .entry(277, 3, 1, 1)
        .entry(278, 4, 1, 2)
        .entry(279, 4, 1, variant::x86_64i ? 8 : 4)
        .entry(282, 5, 1, b + 20)
        .entry(283, 5, 1, b + 28)
        .entry(296, 3, 1, 2)
        .entry(305, 2, s, b + 36)
        .entry(306, 2, 20, b + 36 + s)
        .u32(0)
        .text("p.tif")
        .text("Recurrence Plot")
        .u32(72).u32(1).u32(72).u32(1)
        .text(software);

    // Literal figures checked without the builder, so that a mistake in Bytes cannot hide the same
    // mistake in the file.
    if (!variant::x86_64i) {
        // The figures of the 8-bit layout, as stated for N = 2 and a 5-byte name.
        EXPECT_EQ(file.substr(0, 8), std::string("\x49\x49\x2A\x00\x0C\x00\x00\x00", 8));
        EXPECT_EQ(le16(file, 12), 16u);
        EXPECT_EQ(file.substr(210, 5), "p.tif");
        EXPECT_EQ(file.substr(215, 15), "Recurrence Plot");
        EXPECT_EQ(le32(file, 230), 72u);
        EXPECT_EQ(le32(file, 238), 72u);
        EXPECT_EQ(file.substr(246, s), software);
        EXPECT_EQ(file.size(), 266 + s);
    }
    // The last 20 bytes are the time of writing, which changes from run to run; they are checked
    // for form only, and everything before them byte for byte.
    ASSERT_EQ(file.size(), expected.s.size() + 20);
    expectDateForm(file, expected.s.size());
    EXPECT_EQ(file.substr(0, expected.s.size()), expected.s);
}

// Both expected lists are in raster order, n * n values with the top row first; the build variant
// decides which one applies.
struct RasterCase {
    const char* name;
    int n;
    bool distancePlot;
    std::vector<float> triples;
    std::vector<int> expected8, expected16;
};

TEST(PlotImage, RasterHoldsGreyLevelsRowByRow) {
    // A triple (a, b, value) lands at index (b - 1) * n + a - 1. In the grey level case (3, 2,
    // 0.1) goes to index 3 + 2 = 5 and gives 12, or 65535 * 0.1 / 2 = 3276.75 cut to 3276. When
    // the largest distance is 0 the whole image must be 0.
    const RasterCase cases[] = {
        // (1, 2) lies in row 1, column 0.
        {"three by three", 3, false, {1, 1, 1, 2, 2, 1, 3, 3, 1, 1, 2, 1},
         {255, 0, 0, 255, 255, 0, 0, 0, 255},
         {65535, 0, 0, 65535, 65535, 0, 0, 0, 65535}},
        {"no stored points", 4, false, {}, std::vector<int>(16, 0), std::vector<int>(16, 0)},
        {"distances all zero", 2, true, {1, 1, 0, 2, 1, 0, 1, 2, 0, 2, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // vmax = 2: 255 * 0.5 / 2 = 63.75, 255 * 1 / 2 = 127.5, 255 * 0.1f / 2 = 12.75..., all truncated.
        {"distance grey levels", 3, true, {2, 1, 0.5f, 3, 1, 2, 1, 2, 1, 3, 2, 0.1f, 1, 3, 0},
         {0, 63, 255, 127, 0, 12, 0, 0, 0},
         {0, 16383, 65535, 32767, 0, 3276, 0, 0, 0}},
        {"odd size, far corner", 5, false, {5, 5, 1},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65535}},
    };
    TempDir dir;
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = blankObject(c.n);
        setPoints(*object, c.triples);
        object->distancePlot = c.distancePlot;
        const std::string name = dir.path("plot.tif");
        ASSERT_TRUE(object->showMOX(name, "tif"));
        const std::string file = readFile(name);
        // Stops the case before rasterOf would run past the end of a short file.
        ASSERT_GE(file.size(), 8u + static_cast<std::size_t>(c.n * c.n * sampleBytes));
        EXPECT_EQ(rasterOf(file, c.n), variant::x86_64i ? c.expected16 : c.expected8);
    }
}

TEST(PlotImage, OddSizeHasNoAlignmentBytes) {
    TempDir dir;
    InDirectory inside(dir.path(""));
    auto object = blankObject(3);
    setPoints(*object, {2, 3, 1});
    ASSERT_TRUE(object->showMOX("odd", "tif"));
    const std::string file = readFile("odd");
    // N = 3: the directory follows the 9 (or 18) raster bytes at once, at an odd (even) offset.
    const std::uint32_t directory = variant::x86_64i ? 26 : 17;
    // Entry count, sixteen entries and the closing offset put the first data block at 17 + 2 + 192
    // + 4 = 215, or 224 with 16-bit samples.
    const std::uint32_t b = directory + 2 + 16 * 12 + 4;
    EXPECT_EQ(le32(file, 4), directory);
    EXPECT_EQ(le16(file, directory), 16u);
    // The name of four bytes or fewer still stands at B, the entry holds only its offset.
    EXPECT_EQ(Bytes().entry(269, 2, 3, b).s, file.substr(directory + 2 + 5 * 12, 12));
    EXPECT_EQ(file.substr(b, 3), "odd");
    // Finding 72 exactly 3 + 15 bytes after the name's start shows that neither text is padded,
    // even though this offset is odd.
    EXPECT_EQ(le32(file, b + 3 + 15), 72u);
    EXPECT_EQ(file.size(), b + 3 + 15 + 16 + software.size() + 20);
}

// A mode outside the three named ones has no description: its entry is left out, the directory
// shrinks to 15 entries, and all data behind it moves up by 12 bytes.
TEST(PlotImage, DescriptionFollowsTheMode) {
    struct Case { int mode; std::string description; };
    const Case cases[] = {{MOX, "Recurrence Plot"}, {CMOX, "Cross Recurrence Plot"},
                          {JMOX, "Joint Recurrence Plot"}, {7, ""}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto object = blankObject(2, MOX);
        object->mode = c.mode;
        const std::string name = dir.path("m.tif");
        ASSERT_TRUE(object->showMOX(name, "tif"));
        const std::string file = readFile(name);
        const std::size_t directory = le32(file, 4);
        const std::uint32_t entries = c.description.empty() ? 15 : 16;
        ASSERT_EQ(le16(file, directory), entries);
        std::vector<std::uint32_t> tags;
        for (std::uint32_t k = 0; k < entries; ++k) tags.push_back(le16(file, directory + 2 + 12 * k));
        std::vector<std::uint32_t> expectedTags = {256, 257, 258, 259, 262, 269, 273, 277, 278, 279, 282, 283, 296, 305, 306};
        // Position 6 is just after 269 and before 273, which keeps the tags ascending.
        if (!c.description.empty()) expectedTags.insert(expectedTags.begin() + 6, 270);
        EXPECT_EQ(tags, expectedTags);
        // A zero in the four bytes behind the last entry means that no further directory follows.
        EXPECT_EQ(le32(file, directory + 2 + 12 * entries), 0u);
        const std::size_t b = directory + 2 + 12 * entries + 4;
        // The bytes 48 00 00 00 are 72, the start of the first resolution. With an empty
        // description they must follow the name directly.
        EXPECT_EQ(file.substr(b + name.size(), c.description.size() + 4),
                  c.description + std::string("\x48\0\0\0", 4));
        EXPECT_EQ(file.size(), b + name.size() + c.description.size() + 16 + software.size() + 20);
    }
}

// Formats the current local time the way the DateTime field should hold it.
std::string localStamp() {
    // 19 characters and the terminating zero fill the array exactly; strftime would leave its
    // content unspecified if the text did not fit.
    char stamp[20] = {};
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    return stamp;
}

TEST(PlotImage, DateTimeIsTheLocalTimeOfWriting) {
    // A zone 5:45 east of Greenwich tells local time from universal time.
    const char* oldZone = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = oldZone ? oldZone : "";
    // In a POSIX zone string the sign is reversed, so minus means east of Greenwich. tzset makes
    // the change take effect.
    setenv("TZ", "MOX-05:45", 1);
    tzset();
    TempDir dir;
    auto object = blankObject(2);
    const std::string name = dir.path("d.tif");
    const std::string before = localStamp();
    ASSERT_TRUE(object->showMOX(name, "tif"));
    const std::string after = localStamp();
    // The old zone is put back before the file is examined, so a failed check below does not carry
    // the test zone into later tests. An unset variable is removed again rather than left empty.
    if (oldZone) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    const std::string file = readFile(name);
    ASSERT_GE(file.size(), 20u);
    const std::string written = file.substr(file.size() - 20, 19);
    expectDateForm(file, file.size() - 20);
    // Fields run from year to second with fixed width and leading zeros, so comparing the strings
    // compares the times. Taking a stamp on both sides allows the clock to tick during the write.
    EXPECT_LE(before, written);
    EXPECT_LE(written, after);
}

TEST(PlotImage, ProgressBarAndClosingLineFeed) {
    // With several points the expected bars fit (done + 1) / total, rounded: done = 3 of 9 gives 4
    // / 9, which is 13 of 30 stars and 44 %. The dots fill up what the stars leave of 30.
    auto bar = [](const std::string& stars, const char* percent) {
        return "\rWrite MOX file |" + stars + std::string(30 - stars.size(), '.') + "| " + percent + "% ";
    };
    TempDir dir;
    const std::string name = dir.path("p.tif");
    struct Case { const char* name; int k; std::string expected; };
    const Case cases[] = {
        // Only the closing call, with done = total = -3: a full bar.
        {"no points", 0, bar(std::string(30, '*'), "100")},
        // One point: total 0, an empty bar at 100 %, drawn in the loop and once more at the end.
        {"one point", 1, bar("", "100") + bar("", "100")},
        // Total 9, step max(1, 9 / 100) = 1: done = 0, 3, 6, 9, then 9 again.
        {"four points", 4, bar("***", " 11") + bar(std::string(13, '*'), " 44") +
                               bar(std::string(23, '*'), " 78") + bar(std::string(30, '*'), "100") +
                               bar(std::string(30, '*'), "100")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = blankObject(3);
        std::vector<float> triples;
        // Fills the 3 by 3 plot along a first: four points become (1, 1), (2, 1), (3, 1), (1, 2).
        for (int k = 0; k < c.k; ++k) triples.insert(triples.end(), {static_cast<float>(k % 3 + 1), static_cast<float>(k / 3 + 1), 1});
        setPoints(*object, triples);
        object->silent = 0;
        const Printed printed = capture([&] { return object->showMOX(name, "tif"); });
        EXPECT_TRUE(printed.ok);
        EXPECT_EQ(printed.err, c.expected);
        EXPECT_EQ(printed.out, "\n");
    }
}

// The total is 3 * 70 - 3 = 207 and 207 / 100 is cut to 2. A bar is drawn where done = 3k divides
// by 2, so odd k are skipped; the closing bar makes 36.
TEST(PlotImage, ProgressStepGrowsWithThePointCount) {
    // 70 points: total 207, step 2, so the even k of 0 .. 68 draw (35 states), then the last.
    TempDir dir;
    auto object = blankObject(10);
    std::vector<float> triples;
    for (int k = 0; k < 70; ++k) triples.insert(triples.end(), {static_cast<float>(k % 10 + 1), static_cast<float>(k / 10 + 1), 1});
    setPoints(*object, triples);
    object->silent = 0;
    const Printed printed = capture([&] { return object->showMOX(dir.path("p.tif"), "tif"); });
    // Every bar starts with one carriage return, so counting them counts the bars drawn.
    EXPECT_EQ(std::count(printed.err.begin(), printed.err.end(), '\r'), 36);
    const std::string first = "\rWrite MOX file |..............................|   0% ";
    EXPECT_EQ(printed.err.substr(0, first.size()), first);
}

TEST(PlotText, OneLinePerPointWithSixSignificantDigits) {
    TempDir dir;
    const std::string name = dir.path("plot.txt");
    {
        // Leaves 1000 bytes under the same name: the new content is much shorter, so a writer that
        // did not truncate the file would leave a tail of x. The inner block closes the stream
        // before the writer opens the file.
        std::ofstream old(name);
        old << std::string(1000, 'x');
    }
    auto object = blankObject(3);
    // The points are in no sorted order, and the lines must come out as stored. The values cover
    // rounding to six digits (123456.7 to 123457) and both ways into exponent notation (1e-05 and
    // 1.23457e+06).
    setPoints(*object, {1, 1, 1, 3, 2, 0.25f, 2, 3, 1.5f, 1, 2, 1.0f / 3.0f, 2, 1, 123456.7f, 3, 3, 1e-5f,
                        3, 1, 0, 2, 2, 1234567.0f});
    object->distancePlot = true;
    ASSERT_TRUE(object->showMOX(name));
    EXPECT_EQ(readFile(name),
              "1 1 1\n3 2 0.25\n2 3 1.5\n1 2 0.333333\n2 1 123457\n3 3 1e-05\n3 1 0\n2 2 1.23457e+06\n");
}

TEST(PlotText, NoStoredPointsGiveAnEmptyFile) {
    TempDir dir;
    const std::string name = dir.path("plot.txt");
    auto object = blankObject(3);
    object->silent = 0;
    const Printed printed = capture([&] { return object->showMOX(name); });
    EXPECT_TRUE(printed.ok);
    // Existence is checked apart from the content: with no points the writer must still create the
    // file.
    EXPECT_TRUE(outputtest::exists(name));
    EXPECT_EQ(readFile(name), "");
    EXPECT_EQ(printed.err, "\rWrite MOX file |******************************| 100% ");
    EXPECT_EQ(printed.out, "\n");
}

// The text writer takes its step from the size N, not from the point count as the image writer
// does. With step 2, done = 3 and done = 9 are odd and draw nothing, so the full bar comes from
// the closing call alone.
TEST(PlotText, ProgressEveryTenthOfTheSize) {
    // N = 20: step 2, so k = 0 and 2 of four points draw (done 0 and 6 of total 9), then the last.
    TempDir dir;
    auto object = blankObject(20);
    setPoints(*object, {1, 1, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1});
    object->silent = 0;
    const Printed printed = capture([&] { return object->showMOX(dir.path("p.txt")); });
    EXPECT_TRUE(printed.ok);
    EXPECT_EQ(printed.err, "\rWrite MOX file |***...........................|  11% "
                           "\rWrite MOX file |***********************.......|  78% "
                           "\rWrite MOX file |******************************| 100% ");
    EXPECT_EQ(printed.out, "\n");
}

// silent is left as blankObject sets it; the progress tests have to put it to 0 to see any output.
TEST(PlotWriters, SilentRunPrintsNothing) {
    TempDir dir;
    auto object = blankObject(3);
    setPoints(*object, {1, 1, 1, 2, 1, 1});
    for (bool image : {false, true}) {
        SCOPED_TRACE(image ? "image" : "text");
        const Printed printed = capture([&] {
            return image ? object->showMOX(dir.path("s.tif"), "tif") : object->showMOX(dir.path("s.txt"));
        });
        EXPECT_TRUE(printed.ok);
        EXPECT_EQ(printed.out, "");
        EXPECT_EQ(printed.err, "");
    }
}

TEST(PlotWriters, FailuresAreReportedAndReturnFalse) {
    TempDir dir;
    auto object = blankObject(3);
    setPoints(*object, {1, 1, 1, 2, 1, 1});
    const std::string missing = dir.path("no/such/folder/plot");
    // A missing folder fails when the file is opened, whereas /dev/full opens normally and refuses
    // the data. With so few bytes a buffered writer may learn of that only when it flushes, so the
    // result must include the flush.
    struct Case { const char* name; bool image; std::string file, message; };
    const Case cases[] = {
        {"text, missing folder", false, missing, "ERROR: could not open " + missing + "\n"},
        {"image, missing folder", true, missing, "ERROR: could not open " + missing + "\n"},
        {"text, full device", false, "/dev/full", "ERROR: could not write /dev/full\n"},
        {"image, full device", true, "/dev/full", "ERROR: could not write /dev/full\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed printed = capture([&] {
            return c.image ? object->showMOX(c.file, "tif") : object->showMOX(c.file);
        });
        EXPECT_FALSE(printed.ok);
        EXPECT_EQ(printed.err, c.message);
        EXPECT_EQ(printed.out, "");
    }
}

TEST(PlotImage, TooLargeForTiffOffsetsIsNotWritten) {
    // 70000 * 70000 raster bytes pass the 32-bit offsets; nothing is allocated or created.
    TempDir dir;
    auto object = blankObject(2);
    // Only the count is raised; the object was built for size 2. 70000 * 70000 is 4900000000,
    // above the 4294967295 that 32 bits hold, so the size must be refused before the raster is
    // built or the file opened.
    object->nVectors = 70000;
    const std::string name = dir.path("big.tif");
    const Printed printed = capture([&] { return object->showMOX(name, "tif"); });
    EXPECT_FALSE(printed.ok);
    EXPECT_EQ(printed.err, "ERROR: recurrence plot too large for a TIFF image: " + name + "\n");
    EXPECT_FALSE(outputtest::exists(name));
}

// Asks the shell, whose command -v returns 0 only for a name it can resolve.
bool haveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with its output streams in files; returns its exit status.
int run(const std::string& command, const std::string& out, const std::string& err) {
    // The parts are joined without quoting, so paths must not contain spaces or shell characters.
    // A command that did not exit normally gives -1 and cannot pass for status 0. Each call
    // overwrites out and err, so they have to be read before the next one.
    const int status = std::system((command + " >" + out + " 2>" + err).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Unlike rasterOf it starts at byte 0 and takes its length from the data, so comparing the result
// with the expected list also checks the number of pixels.
std::vector<int> samplesOf(const std::string& raw) {
    std::vector<int> samples;
    for (std::size_t at = 0; at + sampleBytes <= raw.size(); at += sampleBytes)
        samples.push_back(static_cast<int>(sampleBytes == 2 ? le16(raw, at) : static_cast<unsigned char>(raw[at])));
    return samples;
}

TEST(PlotImageReaders, LibtiffAndImageMagickDecodeTheRaster) {
    for (const char* tool : {"tiffinfo", "tiffdump", "convert"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    // N = 5 (odd, so the directory is unaligned), a distance plot with vmax = 2 and points
    // in every corner, so a transposed or shifted raster shows.
    auto object = blankObject(5);
    setPoints(*object, {1, 1, 2, 2, 1, 0.5f, 5, 2, 0.25f, 3, 5, 1, 5, 5, 1.5f});
    object->distancePlot = true;
    const std::string image = dir.path("plot.tif");
    ASSERT_TRUE(object->showMOX(image, "tif"));

    std::vector<int> expected(25, 0);
    // 255 * value / 2 and 65535 * value / 2, truncated.
    const int levels8[] = {255, 63, 31, 127, 191};
    const int levels16[] = {65535, 16383, 8191, 32767, 49151};
    // Each cell is (b - 1) * 5 + a - 1, in the order of the triples above: (5, 2) gives 5 + 4 = 9
    // and (3, 5) gives 20 + 2 = 22.
    const int cells[] = {0, 1, 9, 22, 24};
    for (int k = 0; k < 5; ++k) expected[static_cast<std::size_t>(cells[k])] = variant::x86_64i ? levels16[k] : levels8[k];

    const std::string out = dir.path("out"), err = dir.path("err");
    ASSERT_EQ(run("tiffinfo " + image, out, err), 0) << readFile(err);
    // The shortened word matches both "Error" and "error", since a tool can complain and still
    // exit with 0.
    EXPECT_EQ(readFile(err).find("rror"), std::string::npos) << readFile(err);
    const std::string info = readFile(out);
    for (const std::string& line : {std::string("Image Width: 5 Image Length: 5"),
                                    std::string("Bits/Sample: ") + (variant::x86_64i ? "16" : "8"),
                                    std::string("Compression Scheme: None"),
                                    std::string("Photometric Interpretation: min-is-black"),
                                    std::string("Resolution: 72, 72 pixels/inch"),
                                    "DocumentName: " + image,
                                    std::string("ImageDescription: Recurrence Plot"),
                                    "Software: " + software})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;

    ASSERT_EQ(run("tiffdump " + image, out, err), 0) << readFile(err);
    // The strip holds the whole raster: 25 samples of one byte, or of two bytes, 50.
    EXPECT_NE(readFile(out).find(std::string("StripByteCounts (279) LONG (4) 1<") + (variant::x86_64i ? "50>" : "25>")),
              std::string::npos) << readFile(out);

    // The raw output is asked for in the file's own sample size and little-endian order, which is
    // what samplesOf expects.
    const std::string depth = variant::x86_64i ? "16" : "8";
    const std::string raw = dir.path("plot.gray"), png = dir.path("plot.png"), fromPng = dir.path("png.gray");
    ASSERT_EQ(run("convert " + image + " -depth " + depth + " -endian LSB gray:" + raw, out, err), 0) << readFile(err);
    EXPECT_EQ(readFile(err).find("rror"), std::string::npos) << readFile(err);
    EXPECT_EQ(samplesOf(readFile(raw)), expected);
    // Going through PNG and back shows that an ordinary conversion keeps the grey levels too, not
    // only the direct dump.
    ASSERT_EQ(run("convert " + image + " " + png, out, err), 0) << readFile(err);
    ASSERT_EQ(run("convert " + png + " -depth " + depth + " -endian LSB gray:" + fromPng, out, err), 0) << readFile(err);
    EXPECT_EQ(samplesOf(readFile(fromPng)), expected);
}

}  // namespace
