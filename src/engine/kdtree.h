#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// The engine's own kd-tree, for the nearest neighbours of embedded vectors under the
// Euclidean and the maximum norm.  The tree only proposes candidates: each is measured by
// the exact distance of the caller's definition (every difference formed in double from the
// two floats, then squared or its absolute value taken, and summed or maximised in
// coordinate order), and a node is passed over only when a lower bound of that same distance
// exceeds the best found.  A library tree would not do: bounding a node by a sum of per-axis
// terms does not fit the maximum norm, and its distances are summed in an order of its own.
namespace kdtree {

// A neighbour found by a search.
struct Neighbour {
    int j = -1;           // the point's index; -1: no point qualifies
    double distance = 0;  // Euclidean: the sum of squared differences; maximum: the largest difference
};

// n points of `dim` coordinates, split at the median of the axis of widest spread down to
// leaves of at most `leafSize` points (or of identical points).
class Tree {
public:
    // Point i is points[i * dim .. i * dim + dim); the subtrees below the top splits are built
    // on up to `threads` threads, the same tree for any count.  Precondition: points.size() ==
    // n * dim, 1 <= n < 2^31, dim >= 1, leafSize >= 1.
    Tree(std::vector<float> points, int dim, int leafSize = 16, int threads = 1);

    // The point j nearest to q with |i - j| >= window and a distance above zero, the smallest
    // j among equal distances.  Precondition: q holds dim coordinates.
    Neighbour nearestEuclidean(const float* q, long i, long window) const;
    Neighbour nearestMaximum(const float* q, long i, long window) const;

    int size() const { return static_cast<int>(ids_.size()); }

private:
    struct Node {
        int begin;      // first point of the node, in leaf order
        int end;        // one past its last point
        int left = -1;  // children; -1 for a leaf
        int right = -1;
        bool identical = false;  // a leaf whose points all coincide, held in increasing index order
    };
    struct Part;
    template <class Norm> Neighbour nearest(const float* q, long i, long window) const;
    // Improves `best` by the points of `node` that qualify, visiting a child only when its box
    // may hold a point no farther than the best.
    template <class Norm> void visit(int node, const float* q, long i, long window, Neighbour& best) const;
    // Adds the node of points [begin, end) and the subtree below it to `part`, reordering those
    // points; the subtrees `depth` levels down are built on threads of their own.
    int build(Part& part, int begin, int end, int depth);
    const float* lo(int node) const { return boxes_.data() + static_cast<std::size_t>(2 * node) * dim_; }
    const float* hi(int node) const { return lo(node) + dim_; }
    const float* point(int k) const { return points_.data() + static_cast<std::size_t>(k) * dim_; }

    int dim_;                   // coordinates per point
    int leafSize_;              // the most points in a leaf that could still be split
    std::vector<float> scratch_;  // while building: the points of a node in their new order
    std::vector<int> idScratch_;  // while building: their indices in that order
    std::vector<std::pair<float, int>> keys_;  // while building: a node's split coordinates and positions
    std::vector<int> ids_;      // position k in leaf order: the point's index
    std::vector<float> points_; // the coordinates in leaf order, dim per point
    std::vector<Node> nodes_;   // node 0 is the root
    std::vector<float> boxes_;  // node k: its points' least coordinates, then their greatest
};

}  // namespace kdtree
