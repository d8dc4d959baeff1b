/*
 * Offers the shared double estimate as a kernel that needs no special instructions and has no
 * filter.
 */
#include "engine/scan/kernels/kernel.h"

namespace engine::scan {

namespace {

struct PortableEstimates {
    using Fn = EstimateFn;
    // A vector length of 7 arrives as Dims 0, so estimateFixed reads index.dims instead.
    template <Combine combine, int Dims>
    static constexpr Fn of = estimateFixed<combine, Dims>;
};


bool always() { return true; }

EstimateFn portableEstimate(Combine combine, int dims) { return instanceFor<PortableEstimates>(combine, dims); }

}  // namespace

const Kernel portableKernel{"portable", always, portableEstimate, nullptr};

}  // namespace engine::scan
