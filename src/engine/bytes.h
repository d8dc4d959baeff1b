#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/result.h"

namespace engine {

// Writes values to bytes: numbers as their bytes, lists with their length first, the count
// lists as their nonzero slots only.  For processes of one build: no byte order is fixed.
class Writer {
public:
    template <class T>
    void value(T v) {
        const char* at = reinterpret_cast<const char*>(&v);
        bytes.insert(bytes.end(), at, at + sizeof v);
    }
    template <class T>
    void list(const std::vector<T>& values) {
        value<std::uint64_t>(values.size());
        const char* at = reinterpret_cast<const char*>(values.data());
        bytes.insert(bytes.end(), at, at + values.size() * sizeof(T));
    }
    void counts(const std::vector<Count>& h) {
        value<std::uint64_t>(h.size());
        value<std::uint64_t>(static_cast<std::uint64_t>(std::count_if(h.begin(), h.end(), [](Count c) { return c != 0; })));
        for (std::size_t k = 0; k < h.size(); ++k)
            if (h[k] != 0) {
                value<std::uint64_t>(k);
                value<Count>(h[k]);
            }
    }
    std::vector<char> bytes;
};

// Reads back what a Writer wrote, in the same order; bytes that end early, or lengths beyond
// the bytes left, throw std::invalid_argument with the text `refusal`.
class Reader {
public:
    Reader(const char* bytes, std::size_t size, const char* refusal) : at_(bytes), left_(size), refusal_(refusal) {}
    template <class T>
    T value() {
        T v;
        take(&v, sizeof v);
        return v;
    }
    template <class T>
    std::vector<T> list() {
        std::vector<T> values(length(sizeof(T)));
        take(values.data(), values.size() * sizeof(T));
        return values;
    }
    std::vector<Count> counts() {
        const std::uint64_t size = value<std::uint64_t>();
        const std::size_t nonzero = length(sizeof(std::uint64_t) + sizeof(Count));
        if (size > std::uint64_t{1} << 32) fail();  // beyond the slots of any plot
        std::vector<Count> h(size, 0);
        for (std::size_t k = 0; k < nonzero; ++k) {
            const std::uint64_t slot = value<std::uint64_t>();
            if (slot >= size) fail();
            h[slot] = value<Count>();
        }
        return h;
    }
    // After the last value: bytes left over are refused too.
    void end() const {
        if (left_ != 0) fail();
    }
    [[noreturn]] void fail() const { throw std::invalid_argument(refusal_); }

private:
    // A length read before its items of `item` bytes each, checked against the bytes left.
    std::size_t length(std::size_t item) {
        const std::uint64_t count = value<std::uint64_t>();
        if (count > left_ / item) fail();
        return static_cast<std::size_t>(count);
    }
    void take(void* out, std::size_t bytes) {
        if (bytes > left_) fail();
        if (bytes > 0) std::memcpy(out, at_, bytes);
        at_ += bytes;
        left_ -= bytes;
    }
    const char* at_;
    std::size_t left_;
    const char* refusal_;
};

}  // namespace engine
