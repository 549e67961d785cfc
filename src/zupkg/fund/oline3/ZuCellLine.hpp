// The object list that table rows use: cells kept as compact tagged values
// (none, truth value, the four integer kinds, the two real kinds, texts)
// instead of one heap object each. Short texts and up to seven cells live in
// the row object itself; longer rows and longer texts live in storage the row
// owns. A boxed object is made only when a caller reads a cell as an object,
// with the kind, value, equality, hash and text it would have had.
//
// A text or other object that a caller stores and still holds keeps its
// identity: the row keeps that very object. A box that only the row would
// hold is stored compactly, since nobody could tell it from a new one.
//
// Reads past the cells answer none and writes at any index grow the row, as
// for every object list.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "jsem/Cell.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::oline3 {

class ZuCellLine final : public ZuAbstObjLine {
public:
    ZuCellLine();
    ~ZuCellLine() override;
    ZuCellLine(const ZuCellLine&) = delete;
    ZuCellLine& operator=(const ZuCellLine&) = delete;

    int32_t capacity() const override { return slots(); }
    void clear() override;
    ObjectRef get(int32_t index) const override;
    ObjectRef getQuickly(int32_t index) const override;
    ObjectRef set(int32_t index, ObjectRef element) override;
    ObjectRef setQuickly(int32_t index, ObjectRef element) override;
    void setSize(int32_t size) override;
    int32_t size() const override { return size_; }
    std::shared_ptr<ZuObjLine> clone() const override;
    using ZuAbstObjLine::add;
    // Moves the cells instead of boxing each one on its way.
    void add(int32_t index, ObjectRef element) override;

    // The cell without boxing it: true with the value (CellKind::None for an
    // empty slot or one past the cells), false when the slot holds an object
    // of no cell kind (get gives it). A text points into the row or into the
    // object it holds, valid until the slot changes.
    bool cellAt(int32_t index, jsem::CellValue& value) const;
    // The list as a row of cells when it is one (the type is final, so an
    // exact type test is enough), else none.
    static const ZuCellLine* of(const ZuObjLine* line) {
        return line != nullptr && typeid(*line) == typeid(ZuCellLine) ? static_cast<const ZuCellLine*>(line)
                                                                      : nullptr;
    }
    static ZuCellLine* of(ZuObjLine* line) {
        return line != nullptr && typeid(*line) == typeid(ZuCellLine) ? static_cast<ZuCellLine*>(line)
                                                                      : nullptr;
    }
    // Makes room for `more` cells after the last at once, with the slots that
    // as many appends one by one would leave, so that they need no growth.
    void reserveFor(int32_t more);
    // Appends a number or truth value given as its kind and bits (an
    // integer's two's complement, 0 or 1, a float's or double's IEEE bits),
    // as append would.
    void appendNumber(jsem::CellKind kind, uint64_t bits) { appendCode(static_cast<uint8_t>(kind), bits); }
    // Appends a text of at most 8 bytes given as its length and bytes (zero
    // after them), as append would.
    void appendShortText(size_t length, uint64_t bytes) {
        if (length > kInlineTextMax) shortTextFailure(length);
        appendCode(static_cast<uint8_t>(kInlineText + length), bytes);
    }
    // Appends a cell after the last one, as add would with its box.
    void append(const jsem::CellValue& value) {
        uint8_t code;
        uint64_t bits;
        // The common case of table reading: a row filling the free slots it
        // already has, inline or in its block.
        if (encodeFixed(value, code, bits) && appendToFreeSlot(code, bits)) return;
        appendSlow(value);
    }

private:
    static constexpr int32_t kInline = 7;
    // The slot codes: the cell kinds up to Double keep their numbers; inline
    // texts carry their length (kInlineText + 0 .. 8).
    static constexpr uint8_t kNone = 0, kBoolean = 1, kByte = 2, kShort = 3, kInteger = 4, kLong = 5,
                             kFloat = 6, kDouble = 7, kLongText = 8, kRef = 9, kInlineText = 16;
    static constexpr size_t kInlineTextMax = 8;
    static_assert(static_cast<uint8_t>(jsem::CellKind::Double) == kDouble);
    struct Spill;

    // The slot code and payload of every value but a long text (false for one).
    static bool encodeFixed(const jsem::CellValue& v, uint8_t& code, uint64_t& bits) {
        switch (v.kind) {
        case jsem::CellKind::Float:
            bits = std::bit_cast<uint32_t>(static_cast<float>(v.real));
            break;
        case jsem::CellKind::Double:
            bits = std::bit_cast<uint64_t>(v.real);
            break;
        case jsem::CellKind::Text:
            if (v.text.size() > kInlineTextMax) return false;
            code = static_cast<uint8_t>(kInlineText + v.text.size());
            bits = 0;
            if (!v.text.empty()) std::memcpy(&bits, v.text.data(), v.text.size());
            return true;
        case jsem::CellKind::Boolean:
            bits = v.integer != 0 ? 1 : 0;
            break;
        default:
            bits = static_cast<uint64_t>(v.integer);
            break;
        }
        code = static_cast<uint8_t>(v.kind);
        return true;
    }
    void appendSlow(const jsem::CellValue& value);
    // Appends a slot code and payload that need no storage besides the slot.
    void appendCode(uint8_t code, uint64_t bits) {
        if (!appendToFreeSlot(code, bits)) appendCodeSlow(code, bits);
    }
    // Puts the slot into the next free one the row already has, inline or in
    // its block; false when there is none.
    bool appendToFreeSlot(uint8_t code, uint64_t bits) {
        if (!heap()) {
            if (size_ < kInline && inlineKinds_[size_] == kNone) {
                inlineKinds_[size_] = code;
                inlinePayloads_[size_] = bits;
                ++size_;
                return true;
            }
        } else {
            const int32_t n = slots();
            uint64_t* ps = block().data();
            uint8_t* ks = reinterpret_cast<uint8_t*>(ps + n);
            if (size_ < n && ks[size_] == kNone) {
                ks[size_] = code;
                ps[size_] = bits;
                ++size_;
                return true;
            }
        }
        return false;
    }
    void appendCodeSlow(uint8_t code, uint64_t bits);

    // Whether the cells live in a block of their own (a row longer than the inline slots).
    bool heap() const { return inlineKinds_[kInline] != 0; }
    const std::vector<uint64_t>& block() const {
        return *std::launder(reinterpret_cast<const std::vector<uint64_t>*>(inlinePayloads_));
    }
    std::vector<uint64_t>& block() {
        return *std::launder(reinterpret_cast<std::vector<uint64_t>*>(inlinePayloads_));
    }
    std::vector<uint64_t> makeBlock(int32_t slots) const;
    void installBlock(std::vector<uint64_t>&& block, int32_t slots);
    int32_t slots() const {
        if (!heap()) return kInline;
        int32_t n;
        std::memcpy(&n, inlineKinds_, sizeof n);
        return n;
    }
    // A long row keeps its cells in one block, the payloads first, then the
    // codes; the block stands where the inline payloads were, and the slot
    // count where the inline codes were.
    const uint8_t* kinds() const {
        return heap() ? reinterpret_cast<const uint8_t*>(block().data() + slots()) : inlineKinds_;
    }
    uint8_t* kinds() { return heap() ? reinterpret_cast<uint8_t*>(block().data() + slots()) : inlineKinds_; }
    const uint64_t* payloads() const { return heap() ? block().data() : inlinePayloads_; }
    uint64_t* payloads() { return heap() ? block().data() : inlinePayloads_; }
    Spill& spill();
    void ensureSlot(int32_t index);
    void release(int32_t index);
    // Stores into a slot that holds none.
    void store(int32_t index, const jsem::CellValue& value);
    void store(int32_t index, ObjectRef&& element);
    void storeRef(int32_t index, ObjectRef&& element);
    bool decode(int32_t index, jsem::CellValue& value) const;
    [[noreturn]] static void indexFailure(int32_t index);
    [[noreturn]] static void shortTextFailure(size_t length);

    // The size sits in the base's tail padding; the whole row object with its
    // shared-pointer control block stays within one 112-byte allocation. The
    // last code byte tells a long row, whose block replaces the inline cells.
    int32_t size_ = 0;
    uint8_t inlineKinds_[kInline + 1] = {};
    std::unique_ptr<Spill> spill_;
    alignas(std::vector<uint64_t>) uint64_t inlinePayloads_[kInline] = {};
    static_assert(sizeof(std::vector<uint64_t>) <= sizeof(uint64_t) * kInline);
};

} // namespace zupkg::fund::oline3
