// mox_mpi: the program on a cluster, as `mpirun -n P mox_mpi OPTIONS` or `srun mox_mpi OPTIONS`.
//
// Rank 0 runs the program as `mox` does: it reads the options and the data, writes every
// message and every output.  The work is shared out:
// - one analysis of the whole series: rank 0 sends the series to every rank, and each rank,
//   rank 0 included, scans a range of the plot's columns on its own threads (the ranges sized
//   so that they take about the same time); rank 0 joins the parts in column order, drawing
//   the progress bar as they complete in order, and writes the outputs once every part is in.
//   The scans of a threshold search are shared the same way;
// - a windowed analysis: rank 0 hands chunks of consecutive windows to the other ranks as they
//   ask for work, each rank analyses its chunk on its own threads, and rank 0 puts the results
//   in order and draws the progress bar as the windows complete in order;
// - the surrogates of a surrogate test: as windows, in chunks of consecutive surrogates.
// Every output is the one `mox` writes.  A rank that fails in its work (out of memory, say), in
// its part of the columns or in its chunk of windows, tells rank 0, which ends the run with one
// ERROR line and writes no output file.  The job travels to the ranks in its byte form.
#include <mpi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/run.h"
#include "common/threads.h"
#include "engine/job.h"
#include "engine/parts.h"
#include "engine/windows.h"
#include "output/messages.h"

namespace {

static_assert(std::is_trivially_copyable_v<engine::Window>, "sent between ranks as bytes");

enum Tag { WORK = 1, RESULT = 2, PART = 3 };

// What rank 0 tells the other ranks before each task; the job's bytes follow.
struct Task {
    enum Kind { STOP, WINDOWS, COLUMNS, SURROGATES };
    Kind kind = STOP;
    std::uint64_t jobBytes = 0;    // the size of the job: its parameters for COLUMNS, all of it for WINDOWS
    std::uint64_t rows = 0;        // rows of each series
    bool second = false;           // a second series follows the first
};

// A chunk of windows: `count` windows from window `first` on; count 0: no more work.
struct Chunk {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// What a rank says of its part of the columns, or of its chunk of windows, before sending its
// bytes.
struct PartHeader {
    enum Outcome { DONE, OUT_OF_MEMORY, FAILED };
    Outcome outcome = DONE;
    std::uint64_t bytes = 0;  // DONE: the size of the part; FAILED: of the message
};

// Messages and broadcasts go in pieces: a count of MPI is an int, and a rank that could not
// make room for a series takes part in its broadcast through a buffer of one piece.
constexpr std::size_t piece = std::size_t{1} << 24;

void broadcast(void* data, std::size_t bytes) {
    auto* at = static_cast<char*>(data);
    for (std::size_t sent = 0; sent < bytes; sent += piece)
        MPI_Bcast(at + sent, static_cast<int>(std::min(piece, bytes - sent)), MPI_BYTE, 0, MPI_COMM_WORLD);
}

void broadcastInto(std::vector<char>& scratch, std::size_t bytes) {
    for (std::size_t sent = 0; sent < bytes; sent += piece)
        MPI_Bcast(scratch.data(), static_cast<int>(std::min(piece, bytes - sent)), MPI_BYTE, 0, MPI_COMM_WORLD);
}

void send(const char* data, std::size_t bytes, int tag) {
    for (std::size_t sent = 0; sent < bytes; sent += piece)
        MPI_Send(data + sent, static_cast<int>(std::min(piece, bytes - sent)), MPI_BYTE, 0, tag, MPI_COMM_WORLD);
}

void receive(char* data, std::size_t bytes, int rank, int tag) {
    for (std::size_t got = 0; got < bytes; got += piece)
        MPI_Recv(data + got, static_cast<int>(std::min(piece, bytes - got)), MPI_BYTE, rank, tag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
}

int rankCount() {
    int ranks = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    return ranks;
}

// Rank 0: the task, its job and its series to every rank.
void sendTask(Task task, const engine::Job& job, const engine::Rows& x, const engine::Rows& y) {
    std::vector<char> bytes = engine::jobBytes(job);
    task.jobBytes = bytes.size();
    task.rows = x.end - x.begin;
    task.second = y.values != nullptr && job.params.mode != engine::Mode::MOX;
    MPI_Bcast(&task, sizeof task, MPI_BYTE, 0, MPI_COMM_WORLD);
    broadcast(bytes.data(), bytes.size());
    const std::size_t columns = static_cast<std::size_t>(job.params.columns);
    broadcast(const_cast<float*>(x.values + x.begin * columns), task.rows * columns * sizeof(float));
    if (task.second) broadcast(const_cast<float*>(y.values + y.begin * columns), task.rows * columns * sizeof(float));
}

// What a rank's header says went wrong, or null when its part is done.
std::exception_ptr failureOf(const PartHeader& header, const std::vector<char>& bytes) {
    if (header.outcome == PartHeader::OUT_OF_MEMORY) return std::make_exception_ptr(std::bad_alloc());
    if (header.outcome == PartHeader::FAILED)
        return std::make_exception_ptr(std::runtime_error(std::string(bytes.begin(), bytes.end())));
    return nullptr;
}

// Another rank: the header and the bytes of its part, or of what failed in it.
void sendOutcome(PartHeader header, const std::vector<char>& bytes) {
    header.bytes = bytes.size();
    MPI_Send(&header, sizeof header, MPI_BYTE, 0, RESULT, MPI_COMM_WORLD);
    send(bytes.data(), bytes.size(), PART);
}

// Runs `work`, which fills `bytes`; a failure is told in the header, with its text in `bytes`.
template <typename Work>
PartHeader attempt(int rank, std::vector<char>& bytes, Work work) {
    PartHeader header;
    try {
        work();
    } catch (const std::bad_alloc&) {
        std::vector<char>().swap(bytes);
        header.outcome = PartHeader::OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        header.outcome = PartHeader::FAILED;
        const std::string text = "process " + std::to_string(rank) + ": " + e.what();
        bytes.assign(text.begin(), text.end());
    }
    return header;
}

// Rank 0's way of making an analysis: with other ranks, each scans a range of the columns.
engine::Result shareColumns(const engine::Rows& x, const engine::Rows& y, const engine::Params& params,
                            engine::Sink& sink) {
    const int ranks = rankCount();
    if (ranks == 1 || !engine::inParts(x, y, params)) return engine::analyse(x, y, params, sink);

    std::vector<int> borders = engine::splitColumns(x, y, params, ranks);
    Task task;
    task.kind = Task::COLUMNS;
    engine::Job job;
    job.params = params;
    sendTask(task, job, x, y);
    MPI_Bcast(borders.data(), ranks + 1, MPI_INT, 0, MPI_COMM_WORLD);
    const int n = borders.back();

    // Rank 0 scans the first range, drawing the bar as it goes, then joins the others' parts
    // as they come in order.  Every rank's message is taken, whatever fails, so that no rank
    // is left waiting to send.
    engine::PartJoin join;
    std::exception_ptr failure;
    try {
        join.add(engine::analysePart(x, y, params, borders[0], borders[1], sink));
    } catch (...) {
        failure = std::current_exception();
    }
    std::map<int, std::vector<char>> arrived;  // parts not yet joined, by rank
    int next = 1;                               // the next rank whose part is to be joined
    for (int left = ranks - 1; left > 0; --left) {
        MPI_Status status;
        PartHeader header;
        MPI_Recv(&header, sizeof header, MPI_BYTE, MPI_ANY_SOURCE, RESULT, MPI_COMM_WORLD, &status);
        std::vector<char> bytes(header.bytes);
        receive(bytes.data(), bytes.size(), status.MPI_SOURCE, PART);
        if (failure) continue;
        if ((failure = failureOf(header, bytes))) continue;
        arrived[status.MPI_SOURCE] = std::move(bytes);
        try {
            for (auto part = arrived.find(next); part != arrived.end(); part = arrived.find(++next)) {
                join.add(engine::partFromBytes(part->second.data(), part->second.size()));
                arrived.erase(part);
                engine::reportColumns(sink, n, borders[static_cast<std::size_t>(next)],
                                      borders[static_cast<std::size_t>(next) + 1]);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    return join.result(sink);
}

// Another rank's part of the columns of the task, sent to rank 0.
void scanPart(const engine::Job& job, const Task& task, const std::vector<float>& x, const std::vector<float>& y,
              int rank) {
    std::vector<int> borders(static_cast<std::size_t>(rankCount()) + 1);
    MPI_Bcast(borders.data(), static_cast<int>(borders.size()), MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<char> bytes;
    const PartHeader header = attempt(rank, bytes, [&] {
        if (x.empty()) throw std::bad_alloc();  // no room for the series
        engine::Params params = job.params;
        params.threads = threadCount();
        engine::Sink quiet;
        const engine::Rows xRows{x.data(), 0, task.rows};
        const engine::Rows yRows = task.second ? engine::Rows{y.data(), 0, task.rows} : engine::Rows{};
        bytes = engine::partBytes(engine::analysePart(xRows, yRows, params, borders[static_cast<std::size_t>(rank)],
                                                      borders[static_cast<std::size_t>(rank) + 1], quiet));
    });
    sendOutcome(header, bytes);
}

// The windows [first, first + count) of the job, analysed on this rank's threads.
std::vector<engine::Window> analyseChunk(const std::vector<std::size_t>& starts, const Chunk& chunk,
                                         const engine::Rows& x, const engine::Rows& y, const engine::Job& job) {
    const std::size_t first = starts[chunk.first];
    const std::size_t end = starts[chunk.first + chunk.count - 1] + job.window;
    engine::Sink quiet;
    return engine::analyseWindows(engine::Rows{x.values, first, end},
                                  y.values ? engine::Rows{y.values, first, end} : engine::Rows{}, job, quiet);
}

// Rank 0's way of analysing the `total` windows or surrogates of a job: with other ranks, they
// do the work in chunks.  A rank that fails in its chunk gets no more work; once every rank
// has answered, the failure leaves here.
std::vector<engine::Window> shareChunks(Task::Kind kind, std::size_t total, const engine::Rows& x, const engine::Rows& y,
                                        const engine::Job& job, engine::Sink& sink) {
    const int ranks = rankCount();
    Task task;
    task.kind = kind;
    sendTask(task, job, x, y);
    std::vector<engine::Window> windows(total);
    engine::WindowProgress progress(sink, total);
    progress.start();
    // Chunks small enough to keep every rank busy to the end, large enough for its threads.
    const std::uint64_t size = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(4 * static_cast<std::uint64_t>(std::max(1, job.params.threads)),
                                   total / (4 * static_cast<std::uint64_t>(ranks - 1)) + 1));
    std::uint64_t next = 0;
    int working = 0;
    std::exception_ptr failure;
    auto handOut = [&](int rank) {
        Chunk chunk;
        if (next < total && !progress.stopped() && !failure) {
            chunk = Chunk{next, std::min<std::uint64_t>(size, total - next)};
            next += chunk.count;
            ++working;
        }
        MPI_Send(&chunk, sizeof chunk, MPI_BYTE, rank, WORK, MPI_COMM_WORLD);
        return chunk;
    };
    std::vector<Chunk> given(static_cast<std::size_t>(ranks));
    for (int rank = 1; rank < ranks; ++rank) given[static_cast<std::size_t>(rank)] = handOut(rank);
    while (working > 0) {
        MPI_Status status;
        PartHeader header;
        MPI_Recv(&header, sizeof header, MPI_BYTE, MPI_ANY_SOURCE, RESULT, MPI_COMM_WORLD, &status);
        std::vector<char> bytes(header.bytes);
        receive(bytes.data(), bytes.size(), status.MPI_SOURCE, PART);
        --working;
        const Chunk chunk = given[static_cast<std::size_t>(status.MPI_SOURCE)];
        if (!failure) failure = failureOf(header, bytes);
        if (!failure && bytes.size() != chunk.count * sizeof(engine::Window))
            failure = std::make_exception_ptr(std::runtime_error("process " + std::to_string(status.MPI_SOURCE) +
                                                                 ": windows of another chunk"));
        if (!failure) {
            std::memcpy(static_cast<void*>(windows.data() + chunk.first), bytes.data(), bytes.size());
            for (std::uint64_t k = chunk.first; k < chunk.first + chunk.count; ++k) progress.finished(k);
        }
        given[static_cast<std::size_t>(status.MPI_SOURCE)] = handOut(status.MPI_SOURCE);
    }
    if (failure) std::rethrow_exception(failure);
    const bool stopped = progress.stopped();
    progress.end();
    if (stopped) windows.resize(next);
    return windows;
}

std::vector<engine::Window> shareWindows(const engine::Rows& x, const engine::Rows& y, const engine::Job& job,
                                         engine::Sink& sink) {
    if (rankCount() == 1) return engine::analyseWindows(x, y, job, sink);
    return shareChunks(Task::WINDOWS, engine::windowStarts(x.begin, x.end, job.window, job.windowStep()).size(), x, y,
                       job, sink);
}

std::vector<engine::Window> shareSurrogates(const engine::Rows& x, const engine::Rows& y, const engine::Job& job,
                                            engine::Sink& sink) {
    if (rankCount() == 1) return engine::analyseAllSurrogates(x, y, job, sink);
    return shareChunks(Task::SURROGATES, static_cast<std::size_t>(job.surrogates.count), x, y, job, sink);
}

// The other ranks: a task at a time until rank 0 says the run is over.
void work(int rank) {
    for (;;) {
        Task task;
        MPI_Bcast(&task, sizeof task, MPI_BYTE, 0, MPI_COMM_WORLD);
        if (task.kind == Task::STOP) return;
        std::vector<char> jobBytes(task.jobBytes);
        broadcast(jobBytes.data(), jobBytes.size());
        const engine::Job job = engine::jobFromBytes(jobBytes.data(), jobBytes.size());
        const std::size_t values = task.rows * static_cast<std::size_t>(job.params.columns);
        std::vector<float> x, y;
        try {
            x.resize(values);
            y.resize(task.second ? values : 0);
        } catch (const std::bad_alloc&) {
            std::vector<float>().swap(x);  // the part says so
            std::vector<float>().swap(y);
        }
        if (x.empty() && values > 0) {
            std::vector<char> scratch(piece);
            broadcastInto(scratch, values * sizeof(float));
            if (task.second) broadcastInto(scratch, values * sizeof(float));
        } else {
            broadcast(x.data(), values * sizeof(float));
            if (task.second) broadcast(y.data(), values * sizeof(float));
        }
        if (task.kind == Task::COLUMNS) {
            scanPart(job, task, x, y, rank);
            continue;
        }
        const engine::Rows xRows{x.data(), 0, task.rows};
        const engine::Rows yRows = task.second ? engine::Rows{y.data(), 0, task.rows} : engine::Rows{};
        const std::vector<std::size_t> starts = engine::windowStarts(0, task.rows, job.window, job.windowStep());
        engine::Job here = job;
        here.params.threads = threadCount();
        for (;;) {
            Chunk chunk;
            MPI_Recv(&chunk, sizeof chunk, MPI_BYTE, 0, WORK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            if (chunk.count == 0) break;
            std::vector<char> bytes;
            const PartHeader header = attempt(rank, bytes, [&] {
                if (x.empty() && values > 0) throw std::bad_alloc();  // no room for the series
                engine::Sink quiet;
                const std::vector<engine::Window> done =
                    task.kind == Task::WINDOWS
                        ? analyseChunk(starts, chunk, xRows, yRows, here)
                        : engine::analyseSurrogates(xRows, yRows, here, chunk.first, chunk.count, quiet);
                const char* at = reinterpret_cast<const char*>(done.data());
                bytes.assign(at, at + done.size() * sizeof(engine::Window));
            });
            sendOutcome(header, bytes);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    int status = 0;
    if (rank == 0) {
        try {
            engine::Scanners scanners;
            scanners.analyse = shareColumns;
            scanners.windows = shareWindows;
            scanners.surrogates = shareSurrogates;
            status = run(argc, argv, engine::ScanMethod::automatic, scanners);
        } catch (const std::exception& failed) {  // a part failed on another rank, or came garbled
            std::cout.flush();
            messages::error(failed.what());
            status = 1;
        }
        Task over;
        MPI_Bcast(&over, sizeof over, MPI_BYTE, 0, MPI_COMM_WORLD);
    } else {
        work(rank);
    }
    MPI_Finalize();
    return status;
}
