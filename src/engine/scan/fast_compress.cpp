// The compressing build of the column loops, compiled beside the others.
#include "engine/scan/columns.h"

namespace engine::scan::columns {

#if MOX_WIDE_SCAN
MOX_COMPRESS_TARGET MOX_FLATTEN Count scanCompress(const Job& job, const ColumnSearch& search, const ExactCells& exact,
                                                   Result& r, Progress& progress) {
    return scanColumns<Build::compress>(job, search, exact, r, progress);
}

MOX_COMPRESS_TARGET MOX_FLATTEN void workCompress(BlockScan& scan, const ExactCells& exact, int t) {
    scan.work<Build::compress>(exact, t);
}
#endif

}  // namespace engine::scan::columns
