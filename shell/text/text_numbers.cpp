/*
 * Gives each distinct text a number through a hash table with linear probing. number() extends
 * texts_, ends_ and hashes_ together, so one number leads to a text's bytes and its hash, while
 * slots_ holds only numbers and tags. Nothing is ever removed, which is why a probe may stop at
 * the first empty slot.
 */
#include "shell/text/text_numbers.hpp"

#include <functional>

namespace tavelune::shell {
namespace {

std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

TextNumbers::Found TextNumbers::number(std::string_view text) {
    // At most half full, so that a search ends soon on an empty slot.
    if ((ends_.size() + 1) * 2 > slots_.size()) grow(slots_.empty() ? 64 : slots_.size() * 2);
    const std::size_t hash = hashOf(text);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    // The slot count starts at 64 and only doubles, so size - 1 masks the low bits and wraps the
    // probe around.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        auto& [numberPlusOne, slotTag] = slots_[slot];
        if (numberPlusOne == 0) {
            texts_.append(text);
            ends_.push_back(texts_.size());
            hashes_.push_back(hash);
            numberPlusOne = static_cast<std::uint32_t>(ends_.size());
            slotTag = tag;
            return {numberPlusOne - 1, true};
        }
        // A differing tag spares reading texts_, but two texts can share a tag, so the bytes
        // decide.
        if (slotTag == tag && this->text(numberPlusOne - 1) == text) return {numberPlusOne - 1, false};
    }
}

void TextNumbers::reserve(std::size_t count, std::size_t bytes) {
    texts_.reserve(count * bytes);
    ends_.reserve(count);
    hashes_.reserve(count);
    std::size_t slots = slots_.empty() ? 64 : slots_.size();
    while (count * 2 > slots) slots *= 2;
    // count is a total, not an addition: 5000 texts need 10000 slots and get 16384.
    if (slots > slots_.size()) grow(slots);
}

void TextNumbers::grow(std::size_t slots) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> old = std::move(slots_);
    slots_.assign(slots, {0, 0});
    const std::size_t mask = slots_.size() - 1;
    for (const auto& [numberPlusOne, tag] : old) {
        if (numberPlusOne == 0) continue;
        // Held texts are distinct, so rehashing needs no comparison, just the next free slot.
        std::size_t slot = hashes_[numberPlusOne - 1] & mask;
        while (slots_[slot].first != 0) slot = (slot + 1) & mask;
        slots_[slot] = {numberPlusOne, tag};
    }
}

}  // namespace tavelune::shell
