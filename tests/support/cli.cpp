/*
 * Gives each test a private directory and runs a program in it as a child process. The run forks,
 * wires the child's output to two pipes, reads both until they close, and then collects the exit
 * status and memory use. Setup failures in the parent throw, while those in the child appear as
 * status 127.
 */
#include "support/cli.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace cli {

std::string binary() { return MOX_BINARY; }

std::string data(const std::string& name) { return std::string(MOX_TEST_DATA) + "/" + name; }

Sandbox::Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mox-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern then holds the real directory name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    dir_ = pattern;
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    // A test may have taken away access to the directory, which would stop its removal. The error
    // code overloads report failure without throwing a filesystem error out of the destructor.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

void Sandbox::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing here exposes a failed open or a full disk; the stream's destructor would hide the
    // write error.
    if (!out.flush()) throw std::runtime_error("cannot write " + path(name));
}

void Sandbox::copyData(const std::string& name) const {
    std::filesystem::copy_file(data(name), path(name), std::filesystem::copy_options::overwrite_existing);
}

std::string Sandbox::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Sandbox::exists(const std::string& name) const {
    struct stat st;
    return ::stat(path(name).c_str(), &st) == 0;
}

Result Sandbox::run(const std::vector<std::string>& args, const std::string& program) const {
    const std::string exe = program.empty() ? binary() : program;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> words;
    words.push_back(std::filesystem::path(exe).filename().string());
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer to the strings in words, which must stay unchanged until execv. The
    // array is built before the fork because allocating memory in the child is not
    // async-signal-safe.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Child: only async-signal-safe calls from here on.
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(outPipe[1], 1) < 0 ||
            dup2(errPipe[1], 2) < 0 || chdir(dir_.c_str()) != 0)
            _exit(127);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        // No PATH search takes place, and the child has already changed directory, so a relative
        // program path is resolved inside the sandbox.
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // While the parent kept a write end open, read would never report end of file and the loop
    // below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);

    // Both pipes are drained together, so a program that fills one of them cannot block.
    Result result{"", "", -1, 0};
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openPipes = 2;
    char buffer[65536];
    while (openPipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                // poll skips negative descriptors and clears their revents, so a finished pipe is
                // not read again while the other one drains.
                fds[k].fd = -1;
                --openPipes;
            }
        }
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    // An exit code passes through as it is; a program killed by signal 11 gives 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peakKilobytes = usage.ru_maxrss;  // kilobytes on Linux
    return result;
}

std::string masked(const std::string& out) {
    static const std::regex time("Computation time: ([0-9]+ day )?([0-9]+ h )?[0-9]+ min [0-9]+ sec");
    return std::regex_replace(out, time, "Computation time: T");
}

}  // namespace cli
