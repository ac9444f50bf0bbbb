// Heap text buffers and their loans: the owner and each loan share one count, so that the block
// is given back by whichever lets go last, and the heap's own share of a large block keeps it
// read-only for as long as any loan lives.
#include "app/HeapText.h"

#include "platform/FileApi.h"

namespace {

// What a loan keeps alive: the buffer itself, and the heap's read-only share of it (none for a
// small block, which the heap does not map).
struct Loan {
    std::shared_ptr<unsigned char> block;
    std::shared_ptr<const char> readOnly;
};

}  // namespace

HeapText HeapText::Allocate(std::size_t size) {
    HeapText text;
    auto* block = static_cast<unsigned char*>(sys::LocalAlloc(sys::LPTR, size));
    if (block == nullptr)
        return text;
    text.block_ =
        std::shared_ptr<unsigned char>(block, [](unsigned char* at) { sys::LocalFree(at); });
    text.room_ = size;
    return text;
}

sys::SharedText HeapText::Lend() const {
    if (block_ == nullptr)
        return {};
    auto loan = std::make_shared<Loan>(Loan{block_, sys::ShareBlock(block_.get())});
    const auto* bytes = reinterpret_cast<const char*>(loan->block.get());
    return {std::shared_ptr<const char>(std::move(loan), bytes), room_};
}
