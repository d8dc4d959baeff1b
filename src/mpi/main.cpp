// mox_mpi: the program on a cluster, as `mpirun -n P mox_mpi OPTIONS` or `srun mox_mpi OPTIONS`.
//
// Rank 0 runs the program as `mox` does: it reads the options and the data, writes every
// message and every output.  The windows of a windowed analysis are shared out: rank 0 hands
// chunks of consecutive windows to the other ranks as they ask for work, each rank analyses
// its chunk on its own threads, and rank 0 puts the results in order and draws the progress
// bar as the windows complete in order, so every output is the one `mox` writes.  A plain
// analysis runs on rank 0 alone.
#include <mpi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "driver/run.h"
#include "engine/windows.h"

namespace {

static_assert(std::is_trivially_copyable_v<engine::Params> && std::is_trivially_copyable_v<engine::WindowPlan> &&
                  std::is_trivially_copyable_v<engine::Window>,
              "sent between ranks as bytes");

enum Tag { WORK = 1, RESULT = 2 };

// What rank 0 tells the other ranks before each task.
struct Task {
    bool stop = false;             // the run is over
    engine::Params params;         // as for analyseWindows
    engine::WindowPlan plan;
    std::uint64_t rows = 0;        // rows of each series
    bool second = false;           // a second series follows the first
};

// A chunk of windows: `count` windows from window `first` on; count 0: no more work.
struct Chunk {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// The windows [first, first + count) of the task, analysed on this rank's threads.
std::vector<engine::Window> analyseChunk(const std::vector<std::size_t>& starts, const Chunk& chunk,
                                         const engine::Rows& x, const engine::Rows& y, const engine::Params& params,
                                         engine::WindowPlan plan) {
    const std::size_t first = starts[chunk.first];
    const std::size_t end = starts[chunk.first + chunk.count - 1] + plan.window;
    engine::Sink quiet;
    return engine::analyseWindows(engine::Rows{x.values, first, end},
                                  y.values ? engine::Rows{y.values, first, end} : engine::Rows{}, params, plan, quiet);
}

void broadcast(void* data, std::size_t bytes) {
    // Large series go in pieces: a count of MPI is an int.
    constexpr std::size_t piece = std::size_t{1} << 30;
    auto* at = static_cast<char*>(data);
    for (std::size_t sent = 0; sent < bytes; sent += piece)
        MPI_Bcast(at + sent, static_cast<int>(std::min(piece, bytes - sent)), MPI_BYTE, 0, MPI_COMM_WORLD);
}

// Rank 0's way of analysing windows: with other ranks, they do the work in chunks.
std::vector<engine::Window> shareWindows(const engine::Rows& x, const engine::Rows& y, const engine::Params& params,
                                         const engine::WindowPlan& plan, engine::Sink& sink) {
    int ranks = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    if (ranks == 1) return engine::analyseWindows(x, y, params, plan, sink);

    Task task;
    task.params = params;
    task.plan = plan;
    task.rows = x.end - x.begin;
    task.second = y.values != nullptr && params.mode != engine::Mode::MOX;
    MPI_Bcast(&task, sizeof task, MPI_BYTE, 0, MPI_COMM_WORLD);
    const std::size_t columns = static_cast<std::size_t>(params.columns);
    broadcast(const_cast<float*>(x.values + x.begin * columns), task.rows * columns * sizeof(float));
    if (task.second) broadcast(const_cast<float*>(y.values + y.begin * columns), task.rows * columns * sizeof(float));

    const std::vector<std::size_t> starts = engine::windowStarts(x.begin, x.end, plan.window, plan.step);
    std::vector<engine::Window> windows(starts.size());
    engine::WindowProgress progress(sink, starts.size());
    progress.start();
    // Chunks small enough to keep every rank busy to the end, large enough for its threads.
    const std::uint64_t size = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(4 * static_cast<std::uint64_t>(std::max(1, params.threads)),
                                   starts.size() / (4 * static_cast<std::uint64_t>(ranks - 1)) + 1));
    std::uint64_t next = 0;
    int working = 0;
    auto handOut = [&](int rank) {
        Chunk chunk;
        if (next < starts.size() && !progress.stopped()) {
            chunk = Chunk{next, std::min<std::uint64_t>(size, starts.size() - next)};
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
        MPI_Probe(MPI_ANY_SOURCE, RESULT, MPI_COMM_WORLD, &status);
        const Chunk chunk = given[static_cast<std::size_t>(status.MPI_SOURCE)];
        MPI_Recv(windows.data() + chunk.first, static_cast<int>(chunk.count * sizeof(engine::Window)), MPI_BYTE,
                 status.MPI_SOURCE, RESULT, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        --working;
        for (std::uint64_t k = chunk.first; k < chunk.first + chunk.count; ++k) progress.finished(k);
        given[static_cast<std::size_t>(status.MPI_SOURCE)] = handOut(status.MPI_SOURCE);
    }
    const bool stopped = progress.stopped();
    progress.end();
    if (stopped) windows.resize(next);
    return windows;
}

// The other ranks: a task at a time until rank 0 says the run is over.
void work() {
    for (;;) {
        Task task;
        MPI_Bcast(&task, sizeof task, MPI_BYTE, 0, MPI_COMM_WORLD);
        if (task.stop) return;
        const std::size_t values = task.rows * static_cast<std::size_t>(task.params.columns);
        std::vector<float> x(values), y(task.second ? values : 0);
        broadcast(x.data(), values * sizeof(float));
        if (task.second) broadcast(y.data(), values * sizeof(float));
        const engine::Rows xRows{x.data(), 0, task.rows};
        const engine::Rows yRows = task.second ? engine::Rows{y.data(), 0, task.rows} : engine::Rows{};
        const std::vector<std::size_t> starts = engine::windowStarts(0, task.rows, task.plan.window, task.plan.step);
        for (;;) {
            Chunk chunk;
            MPI_Recv(&chunk, sizeof chunk, MPI_BYTE, 0, WORK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            if (chunk.count == 0) break;
            const std::vector<engine::Window> done = analyseChunk(starts, chunk, xRows, yRows, task.params, task.plan);
            MPI_Send(done.data(), static_cast<int>(done.size() * sizeof(engine::Window)), MPI_BYTE, 0, RESULT,
                     MPI_COMM_WORLD);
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
        status = run(argc, argv, engine::ScanMethod::automatic, shareWindows);
        Task over;
        over.stop = true;
        MPI_Bcast(&over, sizeof over, MPI_BYTE, 0, MPI_COMM_WORLD);
    } else {
        work();
    }
    MPI_Finalize();
    return status;
}
