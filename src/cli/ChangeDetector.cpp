// Matches the converted bytes against the source bytes as both arrive in any interleaving.
#include "cli/ChangeDetector.h"

#include <algorithm>
#include <cstring>

namespace cli {

// Bytes from the side already ahead, or any bytes when nothing is pending, join ahead_; bytes from
// the other side are compared with the pending ones. Example: input "abc", then output "ab"
// matches two bytes (matched_ 2), then output "cd" matches "c", empties the held bytes and keeps
// "d" as the output side's lead.
void ChangeDetector::Take(const unsigned char* data, std::size_t size, bool fromInput) {
    if (changed_ || size == 0)
        return;
    const std::size_t pending = ahead_.size() - matched_;
    if (pending == 0 || aheadIsInput_ == fromInput) {
        if (pending == 0)
            Drop();
        aheadIsInput_ = fromInput;
        ahead_.append(reinterpret_cast<const char*>(data), size);
        return;
    }
    const std::size_t common = std::min(pending, size);
    if (std::memcmp(ahead_.data() + matched_, data, common) != 0) {
        changed_ = true;
        Drop();
        return;
    }
    matched_ += common;
    if (matched_ == ahead_.size()) {
        Drop();
        if (size > common) {
            aheadIsInput_ = fromInput;
            ahead_.assign(reinterpret_cast<const char*>(data) + common, size - common);
        }
    } else if (matched_ > (1u << 20) && matched_ * 2 > ahead_.size()) {
        ahead_.erase(0, matched_);  // keep the held bytes from growing with matched ones
        matched_ = 0;
    }
}

bool ChangeDetector::Finish() {
    // Held bytes still unmatched mean one side ran longer than the other, which counts as a change
    // even when every compared byte agreed.
    if (ahead_.size() != matched_)
        changed_ = true;
    Drop();
    return changed_;
}

void ChangeDetector::Drop() {
    ahead_.clear();
    matched_ = 0;
}

}  // namespace cli
