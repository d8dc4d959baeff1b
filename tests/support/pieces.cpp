/*
 * Builds a reader over an in-memory text that arrives in chunks of planned lengths, so tests can
 * place chunk boundaries wherever they like.
 */
#include "support/pieces.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace pieces {

TextReader readerOf(const std::string& text, const Plan& plan) {
    // Shared, so that a rewind moves the position the source reads from.
    const auto at = std::make_shared<std::size_t>(0);  // the next byte to give
    TextReader::Source source = [text, at, lengths = plan.lengths, k = std::size_t{0}](char* into,
                                                                                     std::size_t room) mutable {
        // For 5 bytes, lengths {2} and ample room this gives 2, 2, 1 and then 0. The list must not
        // be empty, as its size is the divisor. A rewind does not restart the cycle of lengths.
        const std::size_t n = std::min({room, lengths[k++ % lengths.size()], text.size() - *at});
        std::copy_n(text.data() + *at, n, into);
        *at += n;
        return n;
    };
    TextReader::Rewind rewind;
    if (plan.rewindable) rewind = [at](std::size_t offset) { return *at = offset, true; };
    return TextReader(std::move(source), plan.lengthKnown ? text.size() : 0, {}, plan.buffer, rewind);
}

std::string describe(const Plan& plan) {
    std::string shown = "pieces";
    for (std::size_t length : plan.lengths) shown += " " + std::to_string(length);
    return shown + ", buffer " + std::to_string(plan.buffer) + (plan.lengthKnown ? "" : ", length unknown") +
           (plan.rewindable ? ", rewindable" : "");
}

}  // namespace pieces
