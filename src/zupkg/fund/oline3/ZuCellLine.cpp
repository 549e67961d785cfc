/*
 * Holds a row of cells as two parallel arrays, a kind byte and a 64-bit payload per slot. A short
 * row keeps them inside the object, a longer one in a single heap block, while long texts and
 * objects kept by identity go to a Spill that the payloads index. Writers make sure the slot
 * exists, release what it held and then store; readers decode the payload by its kind. The number
 * of slots and size_ are independent: a slot may lie past size_, and an index past the slots reads
 * as empty.
 */
#include "zupkg/fund/oline3/ZuCellLine.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "jsem/Failure.hpp"

namespace zupkg::fund::oline3 {

namespace {
// The offset goes into the high 32 bits and the length into the low 32; decode, release and the
// compaction in store take them apart the same way.
uint64_t packText(uint32_t offset, uint32_t length) {
    return (static_cast<uint64_t>(offset) << 32) | length;
}

} // namespace

// What does not fit in the row object: the cells of a long row, the long
// texts, and the objects kept by identity.
struct ZuCellLine::Spill {
    // Long texts, back to back; `garbage` counts the bytes of texts replaced.
    std::string texts;
    size_t garbage = 0;
    // The payload of a kRef slot is an index into refs, so entries must never move; emptied places
    // are listed in freeRefs for reuse.
    std::vector<ObjectRef> refs;
    std::vector<uint32_t> freeRefs;
};

ZuCellLine::ZuCellLine() = default;
ZuCellLine::~ZuCellLine() {
    // The vector was constructed by hand in the bytes of inlinePayloads_, so it is not destroyed
    // unless this is done explicitly.
    if (heap()) std::destroy_at(&block());
}

void ZuCellLine::indexFailure(int32_t index) {
    throw jsem::IndexError("Index out of range: " + std::to_string(index));
}

void ZuCellLine::shortTextFailure(size_t length) {
    throw jsem::InvalidArgument("a short text has at most " + std::to_string(kInlineTextMax) +
                                " bytes, not " + std::to_string(length));
}

// Copies the present slots into a new block of n payload words followed by n kind bytes, rounded
// up to whole words: 16 slots take 16 + 2 = 18 words. n must not be below slots(). The zeros in
// the rest mark empty slots, as clear() also relies on. The row itself is untouched, so a failed
// allocation changes nothing.
std::vector<uint64_t> ZuCellLine::makeBlock(int32_t n) const {
    const int32_t have = slots();
    std::vector<uint64_t> b(static_cast<size_t>(n) + (static_cast<size_t>(n) + 7) / 8, 0);
    std::memcpy(b.data(), payloads(), static_cast<size_t>(have) * sizeof(uint64_t));
    std::memcpy(reinterpret_cast<uint8_t*>(b.data() + n), kinds(), static_cast<size_t>(have));
    return b;
}

// On the first change to the heap the vector is built over the inline payloads and the slot count
// is written over the first inline kinds. Both must therefore be copied into the block beforehand,
// as makeBlock does.
void ZuCellLine::installBlock(std::vector<uint64_t>&& b, int32_t n) {
    if (heap()) {
        block() = std::move(b);
    } else {
        std::construct_at(reinterpret_cast<std::vector<uint64_t>*>(inlinePayloads_), std::move(b));
        inlineKinds_[kInline] = 1;
    }
    std::memcpy(inlineKinds_, &n, sizeof n);
}

ZuCellLine::Spill& ZuCellLine::spill() {
    if (!spill_) spill_ = std::make_unique<Spill>();
    return *spill_;
}

void ZuCellLine::ensureSlot(int32_t index) {
    const int32_t have = slots();
    if (index < have) return;
    if (index == std::numeric_limits<int32_t>::max()) indexFailure(index);
    // Growth by half keeps repeated appends cheap: with 16 slots, index 16 leads to max(17, 24,
    // 16) = 24 slots.
    const int64_t wanted = std::max<int64_t>({static_cast<int64_t>(index) + 1, have + have / 2, 16});
    const auto n = static_cast<int32_t>(std::min<int64_t>(wanted, std::numeric_limits<int32_t>::max()));
    installBlock(makeBlock(n), n);
}

// Runs through the growth steps in numbers only and builds one block at the end. With 16 full
// slots and 20 more cells the last index is 35, so n goes 16, 24, 36.
void ZuCellLine::reserveFor(int32_t more) {
    if (more <= 0) return;
    const int64_t last = static_cast<int64_t>(size_) + more - 1;
    // Past the largest index a row can hold the appends themselves fail.
    if (last >= std::numeric_limits<int32_t>::max()) return;
    int64_t n = slots();
    if (last < n) return;
    // The growth ensureSlot makes at each append that finds no free slot.
    while (last >= n)
        n = std::min<int64_t>(std::max<int64_t>({n + 1, n + n / 2, 16}), std::numeric_limits<int32_t>::max());
    installBlock(makeBlock(static_cast<int32_t>(n)), static_cast<int32_t>(n));
}

// Gives back what the slot holds in the Spill. Text bytes stay in place and are only counted; an
// object is dropped and its place offered for reuse. The old payload remains, but kNone makes it
// meaningless.
void ZuCellLine::release(int32_t index) {
    uint8_t& k = kinds()[index];
    if (k == kLongText) {
        spill_->garbage += static_cast<uint32_t>(payloads()[index]);
    } else if (k == kRef) {
        const auto r = static_cast<uint32_t>(payloads()[index]);
        spill_->refs[r].reset();
        spill_->freeRefs.push_back(r);
    }
    k = kNone;
}

// The slot must exist and be released already, or its former text or object would stay in the
// Spill unaccounted for. Kind and payload are written last, after the steps that can fail.
void ZuCellLine::store(int32_t index, const jsem::CellValue& v) {
    uint8_t code;
    uint64_t bits;
    if (!encodeFixed(v, code, bits)) {
        Spill& s = spill();
        // The view may come from cellAt on this row, and compaction or append could free the bytes
        // under it. The nested call ends because its text lies outside the storage.
        if (v.text.data() >= s.texts.data() && v.text.data() < s.texts.data() + s.texts.size()) {
            // A text of this very row: copy it before the storage moves.
            const std::string own(v.text);
            store(index, jsem::CellValue::ofText(own));
            return;
        }
        // Drop the replaced texts once they are most of the storage.
        if (s.garbage > 4096 && s.garbage * 2 > s.texts.size()) {
            // With 10000 bytes stored, 6000 of garbage trigger this and 5000 do not. The slot
            // being written was released before, so its old text is not carried over.
            std::string kept;
            kept.reserve(s.texts.size() - s.garbage + v.text.size());
            uint8_t* ks = kinds();
            uint64_t* ps = payloads();
            for (int32_t i = 0; i < slots(); ++i) {
                if (ks[i] != kLongText) continue;
                const auto len = static_cast<uint32_t>(ps[i]);
                const auto off = static_cast<size_t>(ps[i] >> 32);
                // Packed before the append, while kept.size() is still the offset where this text
                // will start.
                ps[i] = packText(static_cast<uint32_t>(kept.size()), len);
                kept.append(s.texts, off, len);
            }
            s.texts = std::move(kept);
            s.garbage = 0;
        }
        if (v.text.size() > std::numeric_limits<uint32_t>::max() ||
            s.texts.size() + v.text.size() > std::numeric_limits<uint32_t>::max()) {
            // Beyond what the packed offsets reach: keep a boxed copy.
            storeRef(index, jsem::box(std::string(v.text)));
            return;
        }
        code = kLongText;
        bits = packText(static_cast<uint32_t>(s.texts.size()), static_cast<uint32_t>(v.text.size()));
        s.texts.append(v.text);
    }
    kinds()[index] = code;
    payloads()[index] = bits;
}

// A null element leaves the slot as the caller's release made it, empty. An object with other
// owners is kept as it is, so that get returns that same object.
void ZuCellLine::store(int32_t index, ObjectRef&& element) {
    if (!element) return;
    jsem::CellValue v;
    // A box nobody else holds has no identity to keep.
    if (element.use_count() == 1 && jsem::unboxCell(*element, v)) {
        store(index, v);
        return;
    }
    storeRef(index, std::move(element));
}

void ZuCellLine::storeRef(int32_t index, ObjectRef&& element) {
    Spill& s = spill();
    uint32_t r;
    if (!s.freeRefs.empty()) {
        r = s.freeRefs.back();
        s.freeRefs.pop_back();
        s.refs[r] = std::move(element);
    } else {
        r = static_cast<uint32_t>(s.refs.size());
        s.refs.push_back(std::move(element));
    }
    kinds()[index] = kRef;
    payloads()[index] = r;
}

// Returns false only for a kept object that has no cell value. Texts are not copied: the view
// points into the Spill or into the payload word itself and holds only until the row changes.
bool ZuCellLine::decode(int32_t index, jsem::CellValue& v) const {
    const uint8_t code = kinds()[index];
    const uint64_t bits = payloads()[index];
    switch (code) {
    case kNone:
        v = jsem::CellValue::none();
        return true;
    case kBoolean:
        v = jsem::CellValue::ofBoolean(bits != 0);
        return true;
    case kByte:
        v = jsem::CellValue::ofInteger(jsem::CellKind::Byte, static_cast<int64_t>(bits));
        return true;
    case kShort:
        v = jsem::CellValue::ofInteger(jsem::CellKind::Short, static_cast<int64_t>(bits));
        return true;
    case kInteger:
        v = jsem::CellValue::ofInteger(jsem::CellKind::Integer, static_cast<int64_t>(bits));
        return true;
    case kLong:
        v = jsem::CellValue::ofInteger(jsem::CellKind::Long, static_cast<int64_t>(bits));
        return true;
    case kFloat:
        v = jsem::CellValue::ofFloat(std::bit_cast<float>(static_cast<uint32_t>(bits)));
        return true;
    case kDouble:
        v = jsem::CellValue::ofDouble(std::bit_cast<double>(bits));
        return true;
    case kLongText:
        v = jsem::CellValue::ofText(
            std::string_view(spill_->texts)
                .substr(static_cast<size_t>(bits >> 32), static_cast<uint32_t>(bits)));
        return true;
    case kRef:
        return jsem::unboxCell(*spill_->refs[static_cast<uint32_t>(bits)], v);
    // The remaining kinds are short texts whose length is part of the code: kInlineText + 5 means
    // 5 bytes held in the payload word.
    default:
        v = jsem::CellValue::ofText(std::string_view(reinterpret_cast<const char*>(&payloads()[index]),
                                                     static_cast<size_t>(code - kInlineText)));
        return true;
    }
}

bool ZuCellLine::cellAt(int32_t index, jsem::CellValue& value) const {
    if (index < 0) indexFailure(index);
    if (index >= slots()) {
        value = jsem::CellValue::none();
        return true;
    }
    return decode(index, value);
}

void ZuCellLine::clear() {
    // The storage only grows, as for the other lists.
    if (heap())
        std::fill(block().begin(), block().end(), 0);
    else
        std::fill(std::begin(inlineKinds_), std::end(inlineKinds_), kNone);
    // Dropped together with the kinds, since no slot refers to it any more.
    spill_.reset();
    size_ = 0;
}

// A kept object is returned itself; other cells are boxed from their value, so two calls need not
// give the same object.
ObjectRef ZuCellLine::get(int32_t index) const {
    if (index < 0) indexFailure(index);
    if (index >= slots()) return nullptr;
    if (kinds()[index] == kRef) return spill_->refs[static_cast<uint32_t>(payloads()[index])];
    jsem::CellValue v;
    decode(index, v);
    return jsem::boxCell(v);
}

ObjectRef ZuCellLine::getQuickly(int32_t index) const {
    if (index < 0 || index >= slots()) indexFailure(index);
    return get(index);
}

ObjectRef ZuCellLine::set(int32_t index, ObjectRef element) {
    if (index < 0) indexFailure(index);
    ensureSlot(index);
    // Fetched before release, which would drop a kept object.
    ObjectRef previous = get(index);
    release(index);
    store(index, std::move(element));
    // Setting index 5 in a row of size 3 makes the size 6, with cells 3 and 4 empty.
    if (index >= size_) size_ = index + 1;
    return previous;
}

// The limit is the number of slots, not size_, and size_ stays unchanged even when the slot lies
// past it.
ObjectRef ZuCellLine::setQuickly(int32_t index, ObjectRef element) {
    if (index < 0 || index >= slots()) indexFailure(index);
    ObjectRef previous = get(index);
    release(index);
    store(index, std::move(element));
    return previous;
}

// Shrinking empties every slot from n on, so growing again shows empty cells. Growing only raises
// size_; the slots are made when something is stored.
void ZuCellLine::setSize(int32_t n) {
    if (n < 0) indexFailure(n);
    for (int32_t k = n; k < slots(); ++k)
        release(k);
    size_ = n;
}

void ZuCellLine::appendSlow(const jsem::CellValue& value) {
    if (size_ == std::numeric_limits<int32_t>::max()) indexFailure(size_);
    const int32_t index = size_;
    ensureSlot(index);
    // setQuickly may have filled this slot past size_, so it is released before use.
    release(index);
    store(index, value);
    size_ = index + 1;
}

// For values already encoded as a kind and one payload word; unlike appendSlow it puts nothing
// into the Spill.
void ZuCellLine::appendCodeSlow(uint8_t code, uint64_t bits) {
    if (size_ == std::numeric_limits<int32_t>::max()) indexFailure(size_);
    const int32_t index = size_;
    ensureSlot(index);
    release(index);
    kinds()[index] = code;
    payloads()[index] = bits;
    size_ = index + 1;
}

void ZuCellLine::add(int32_t index, ObjectRef element) {
    if (index < 0 || index >= size_ || size_ == std::numeric_limits<int32_t>::max()) {
        // Nothing to shift, or the plain rule's failure: the shifting rule itself.
        ZuAbstObjLine::add(index, std::move(element));
        return;
    }
    ensureSlot(size_);
    // The slot after the last cell is overwritten by the shift, as the
    // shifting rule's last write does.
    release(size_);
    uint8_t* ks = kinds();
    uint64_t* ps = payloads();
    // Moving kinds and payloads is enough, because texts and objects stay where they are in the
    // Spill. With size 4 and index 1, cells 1 to 3 move to 2 to 4.
    std::memmove(ks + index + 1, ks + index, static_cast<size_t>(size_ - index));
    std::memmove(ps + index + 1, ps + index, static_cast<size_t>(size_ - index) * sizeof(uint64_t));
    // Cleared directly, not through release: the cell one place further now owns the same payload,
    // and release would give up its text or object.
    ks[index] = kNone;
    ps[index] = 0;
    ++size_;
    store(index, std::move(element));
}

std::shared_ptr<ZuObjLine> ZuCellLine::clone() const {
    auto copy = std::make_shared<ZuCellLine>();
    if (heap()) {
        // A heap row needs a vector of its own; copying the raw inline bytes would leave two rows
        // owning one block.
        copy->installBlock(std::vector<uint64_t>(block()), slots());
    } else {
        std::copy(std::begin(inlineKinds_), std::end(inlineKinds_), copy->inlineKinds_);
        std::copy(std::begin(inlinePayloads_), std::end(inlinePayloads_), copy->inlinePayloads_);
    }
    // Texts and index lists are copied, so the payloads stay valid in the copy; the kept objects
    // themselves are shared by both rows.
    if (spill_) copy->spill_ = std::make_unique<Spill>(*spill_);
    copy->size_ = size_;
    copy->_startIdxToSearchForFreeIndex = _startIdxToSearchForFreeIndex;
    return copy;
}

} // namespace zupkg::fund::oline3
