/*
 * Builds a kd-tree over a set of points and answers nearest-neighbour queries on it under two
 * norms. The constructor runs build, which reorders points_ and ids_ together so that each node
 * covers one contiguous range, and records a bounding box per node. A query enters through nearest
 * and descends with visit, which takes the norm as a template parameter, measures the points of
 * leaves and skips a child whose box lies beyond the best distance so far. Searches change no
 * member, so they can run side by side once the constructor has returned.
 */
#include "engine/kdtree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <thread>
#include <utility>

namespace kdtree {

namespace {

// A bound is compared with the best distance only after this relative widening, so that no
// rounding in the bound could ever pass over the true neighbour.  The bounds below are already
// no larger than the distances they bound (each of their terms is a rounded operation on
// smaller operands, in the same order), so the widening is a second guard, not a correction.
constexpr double boundSlack = 1.0 + 0x1.0p-40;

// Distances stay squared, as the order of two distances is the same without the root. bound and
// distance must use the same scale, because visit compares one with the other.
struct Euclidean {
    // The sum of squared offsets of q from the box, in coordinate order: at most the distance
    // of any point inside it.
    static double bound(const float* q, const float* lo, const float* hi, int dim) {
        // For q = (0, 5) and a box of [1, 3] by [2, 4] the offsets are 1 and 1, so the bound is 2.
        // A coordinate inside the box's range adds nothing.
        double sum = 0;
        for (int a = 0; a < dim; ++a) {
            const double qa = static_cast<double>(q[a]);
            double offset = 0;
            if (qa < static_cast<double>(lo[a])) offset = static_cast<double>(lo[a]) - qa;
            else if (qa > static_cast<double>(hi[a])) offset = qa - static_cast<double>(hi[a]);
            sum += offset * offset;
        }
        return sum;
    }
    // The sum of squared differences, or a partial sum above `cutoff` once one exceeds it.
    static double distance(const float* q, const float* p, int dim, double cutoff) {
        double sum = 0;
        for (int a = 0; a < dim; ++a) {
            const double d = static_cast<double>(q[a]) - static_cast<double>(p[a]);
            sum += d * d;
            // The test is strict, so a sum equal to the cutoff is still completed and exact; visit
            // relies on that to settle ties by index. With cutoff 4 and differences 1, 2, 5 the
            // loop stops at 5, which is enough for a rejection.
            if (sum > cutoff) break;
        }
        return sum;
    }
};

struct Maximum {
    // The largest offset of q from the box.
    static double bound(const float* q, const float* lo, const float* hi, int dim) {
        double largest = 0;
        for (int a = 0; a < dim; ++a) {
            const double qa = static_cast<double>(q[a]);
            double offset = 0;
            if (qa < static_cast<double>(lo[a])) offset = static_cast<double>(lo[a]) - qa;
            else if (qa > static_cast<double>(hi[a])) offset = qa - static_cast<double>(hi[a]);
            largest = std::max(largest, offset);
        }
        return largest;
    }
    // The largest absolute difference, or one above `cutoff` once one exceeds it.
    static double distance(const float* q, const float* p, int dim, double cutoff) {
        double largest = 0;
        for (int a = 0; a < dim; ++a) {
            largest = std::max(largest, std::fabs(static_cast<double>(q[a]) - static_cast<double>(p[a])));
            if (largest > cutoff) break;
        }
        return largest;
    }
};

}  // namespace

// Nodes and boxes of a subtree, numbered from its root.
struct Tree::Part {
    // Node k owns the 2 * dim floats of boxes that start at k * 2 * dim, so both vectors must grow
    // in step.
    std::vector<Node> nodes;
    std::vector<float> boxes;
};

namespace {

// Appends `part` to `whole`, renumbering its nodes; returns the index of its root.
template <class Part>
int append(Part& whole, const Part& part) {
    const int offset = static_cast<int>(whole.nodes.size());
    for (auto node : part.nodes) {
        // Children are indices within their own part, so they shift by the nodes already present;
        // a leaf keeps its -1.
        if (node.left >= 0) node.left += offset, node.right += offset;
        whole.nodes.push_back(node);
    }
    // Boxes hold no indices and can be copied as they are; appending them in node order keeps box
    // k with node k.
    whole.boxes.insert(whole.boxes.end(), part.boxes.begin(), part.boxes.end());
    return offset;
}

}  // namespace

Tree::Tree(std::vector<float> points, int dim, int leafSize, int threads)
    : dim_(dim), leafSize_(leafSize), points_(std::move(points)) {
    const int n = static_cast<int>(points_.size() / static_cast<std::size_t>(dim));
    ids_.resize(static_cast<std::size_t>(n));
    std::iota(ids_.begin(), ids_.end(), 0);
    scratch_.resize(points_.size());
    idScratch_.resize(ids_.size());
    keys_.resize(ids_.size());
    // Each level of depth doubles the subtrees built at once: 4 threads give depth 2, and 1 thread
    // gives depth 0, which builds everything on the calling thread. Depth stops at 8.
    int depth = 0;
    while ((1 << depth) < threads && depth < 8) ++depth;
    Part whole;
    build(whole, 0, n, depth);
    nodes_ = std::move(whole.nodes);
    boxes_ = std::move(whole.boxes);
    scratch_ = {};
    idScratch_ = {};
    keys_ = {};
}

int Tree::build(Part& part, int begin, int end, int depth) {
    const std::size_t width = static_cast<std::size_t>(dim_);
    // The node is remembered by index, since the recursive calls below may reallocate part.nodes
    // and would leave a reference dangling.
    const int node = static_cast<int>(part.nodes.size());
    part.nodes.push_back(Node{begin, end});
    part.boxes.resize(part.boxes.size() + 2 * width);
    // These pointers hold only until part.boxes grows again, so the box and the split axis are
    // finished before any recursion.
    float* low = part.boxes.data() + static_cast<std::size_t>(node) * 2 * width;
    float* high = low + width;
    // The box starts as the first point, which requires a range that is not empty.
    std::copy_n(point(begin), width, low);
    std::copy_n(point(begin), width, high);
    for (int k = begin + 1; k < end; ++k) {
        const float* p = point(k);
        for (std::size_t a = 0; a < width; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    std::size_t axis = 0;
    double spread = 0;
    for (std::size_t a = 0; a < width; ++a) {
        const double s = static_cast<double>(high[a]) - static_cast<double>(low[a]);
        if (s > spread) spread = s, axis = a;
    }
    // This test comes before the leaf size test, so a group of equal points becomes one leaf
    // however large it is, and so does a single point. Sorting the indices lets visit stop at the
    // first one that qualifies.
    if (spread == 0) {
        part.nodes[static_cast<std::size_t>(node)].identical = true;
        std::sort(ids_.begin() + begin, ids_.begin() + end);
        return node;
    }
    if (end - begin <= leafSize_) return node;

    // More than leafSize points remain, so at least two, and both halves get a point: the range 10
    // to 15 splits at 12.
    const int middle = begin + (end - begin) / 2;
    const auto first = keys_.begin() + begin;
    // Selecting on small pairs of coordinate and position avoids moving whole points about during
    // the partial sort.
    for (int k = begin; k < end; ++k) keys_[static_cast<std::size_t>(k)] = {point(k)[axis], k};
    std::nth_element(first, keys_.begin() + middle, keys_.begin() + end,
                     [](const std::pair<float, int>& p, const std::pair<float, int>& q) { return p.first < q.first; });
    // The new order is gathered in the scratch arrays first, because writing straight into points_
    // would overwrite points that are still to be read.
    for (int k = begin; k < end; ++k) {
        const int from = keys_[static_cast<std::size_t>(k)].second;
        std::copy_n(point(from), width, scratch_.data() + static_cast<std::size_t>(k) * width);
        idScratch_[static_cast<std::size_t>(k)] = ids_[static_cast<std::size_t>(from)];
    }
    std::copy(scratch_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(begin) * width),
              scratch_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(end) * width),
              points_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(begin) * width));
    std::copy(idScratch_.begin() + begin, idScratch_.begin() + end, ids_.begin() + begin);

    int left, right;
    if (depth > 0) {
        Part leftPart, rightPart;
        // The two builds share points_, ids_ and the working arrays but touch disjoint ranges of
        // them, and each fills a Part of its own, so no lock is needed.
        std::thread worker([&] { build(leftPart, begin, middle, depth - 1); });
        build(rightPart, middle, end, depth - 1);
        worker.join();
        // Appending left before right gives the numbering of the sequential branch: a node, its
        // left subtree, then its right one.
        left = append(part, leftPart);
        right = append(part, rightPart);
    } else {
        left = build(part, begin, middle, 0);
        right = build(part, middle, end, 0);
    }
    part.nodes[static_cast<std::size_t>(node)].left = left;
    part.nodes[static_cast<std::size_t>(node)].right = right;
    return node;
}

template <class Norm>
void Tree::visit(int node, const float* q, long i, long window, Neighbour& best) const {
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    if (n.identical) {
        // All points here coincide, so one measurement serves the whole leaf.
        const double d = Norm::distance(q, point(n.begin), dim_, best.distance);
        if (d == 0 || d > best.distance) return;
        for (int k = n.begin; k < n.end; ++k) {
            const int j = ids_[static_cast<std::size_t>(k)];
            if (std::labs(i - j) < window) continue;
            // Indices ascend, so the first one outside the window is the smallest this leaf can
            // offer, and the rest need no look.
            if (d < best.distance || j < best.j) best = {j, d};
            return;
        }
        return;
    }
    if (n.left < 0) {
        for (int k = n.begin; k < n.end; ++k) {
            const int j = ids_[static_cast<std::size_t>(k)];
            if (std::labs(i - j) < window) continue;
            const double d = Norm::distance(q, point(k), dim_, best.distance);
            // A distance above the best may be a partial value from the cutoff and must not be
            // stored; one equal to it goes on to the index comparison.
            if (d == 0 || d > best.distance) continue;
            if (d < best.distance || j < best.j) best = {j, d};
        }
        return;
    }
    double nearBound = Norm::bound(q, lo(n.left), hi(n.left), dim_);
    double farBound = Norm::bound(q, lo(n.right), hi(n.right), dim_);
    int near = n.left, far = n.right;
    // Visiting the closer box first tends to shrink the best distance early, so that the second
    // test can rule out the farther child.
    if (farBound < nearBound) std::swap(near, far), std::swap(nearBound, farBound);
    // Equality still leads to a visit, because a point at the same distance with a smaller index
    // would replace the best.
    if (nearBound <= best.distance * boundSlack) visit<Norm>(near, q, i, window, best);
    if (farBound <= best.distance * boundSlack) visit<Norm>(far, q, i, window, best);
}

template <class Norm>
Neighbour Tree::nearest(const float* q, long i, long window) const {
    // The infinite start accepts any finite distance above zero; if nothing qualifies, the
    // distance is set back to 0 beside the index -1.
    Neighbour best{-1, std::numeric_limits<double>::infinity()};
    if (!nodes_.empty()) visit<Norm>(0, q, i, window, best);
    if (best.j < 0) best.distance = 0;
    return best;
}

Neighbour Tree::nearestEuclidean(const float* q, long i, long window) const { return nearest<Euclidean>(q, i, window); }

Neighbour Tree::nearestMaximum(const float* q, long i, long window) const { return nearest<Maximum>(q, i, window); }

}  // namespace kdtree
