#pragma once

// End-to-end harness: runs a built program in a fresh temporary directory and captures its
// standard output, standard error and exit status exactly.
//
//   cli::Sandbox box;                               // new empty directory, removed afterwards
//   box.write("a.txt", "1\n2\n3\n");                // a data file of the test's own
//   box.copyData("seven.txt");                      // or one of the tests' data directory
//   const cli::Result r = box.run({"-i", "a.txt", "-o", "res.txt"});
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(box.read("res.txt"), "#RR\t...");
//
// The program runs with the sandbox as its working directory, standard input from /dev/null
// and argv[0] set to the program's base name (so getopt's diagnostics read "mox: ...").
// By default it is MOX_BINARY, the program of the flavour under test; cli::data("x.txt")
// names a file of the tests' data directory (MOX_TEST_DATA).

#include <string>
#include <vector>

namespace cli {

struct Result {
    std::string out;  // every byte written to standard output
    std::string err;  // every byte written to standard error (progress bar included)
    int status;       // exit status; 128 + signal number when the program was killed
    long peakKilobytes;  // the program's maximum resident set size, as the kernel accounted it
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs `program` (default: MOX_BINARY) with `args` inside this directory.
    Result run(const std::vector<std::string>& args, const std::string& program = "") const;

    void write(const std::string& name, const std::string& bytes) const;
    void copyData(const std::string& name) const;     // data(name) copied in under the same name
    std::string read(const std::string& name) const;  // the whole file; "" when it is missing
    bool exists(const std::string& name) const;

private:
    std::string dir_;  // absolute path of the temporary directory
};

// Absolute path of a file in the tests' data directory.
std::string data(const std::string& name);

// The path of the program under test.
std::string binary();

// The output with the numbers of its computation time line masked ("Computation time: T"):
// two runs may take a different whole number of seconds.
std::string masked(const std::string& out);

}  // namespace cli
