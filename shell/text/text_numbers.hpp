#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelune::shell {

// Numbers texts 0, 1, 2… in the order they first come. The texts are kept end to end in one
// buffer and found through one flat table of numbers, so that the tens of thousands of keys of a
// long list (a year's receipts) cost no allocation each and are looked up in one or two reads of
// memory, where a map of strings allocated and chased a node per key.
class TextNumbers {
public:
    struct Found {
        std::uint32_t number;
        bool isNew;  // the text came for the first time and took the next number
    };
    Found number(std::string_view text);
    // Room for `count` texts of about `bytes` bytes each, taken at once rather than by doubling.
    void reserve(std::size_t count, std::size_t bytes);
    std::string_view text(std::uint32_t number) const {
        return std::string_view(texts_).substr(ends_[number] - lengthOf(number), lengthOf(number));
    }
    std::size_t size() const { return ends_.size(); }

private:
    std::size_t lengthOf(std::uint32_t number) const { return ends_[number] - (number == 0 ? 0 : ends_[number - 1]); }
    void grow(std::size_t slots);

    std::string texts_;
    std::vector<std::size_t> ends_;    // where each text ends in texts_
    std::vector<std::size_t> hashes_;  // each text's hash, kept for when the table grows
    // Per slot: the text's number + 1 (0 for an empty slot) and the high half of its hash.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots_;
};

}  // namespace tavelune::shell
