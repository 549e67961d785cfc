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

#include <cstdint>
#include <memory>
#include <string>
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
    // Appends a cell after the last one, as add would with its box.
    void append(const jsem::CellValue& value);

private:
    static constexpr int32_t kInline = 7;
    struct Spill;

    int32_t slots() const;
    const uint8_t* kinds() const;
    uint8_t* kinds();
    const uint64_t* payloads() const;
    uint64_t* payloads();
    Spill& spill();
    void ensureSlot(int32_t index);
    void release(int32_t index);
    // Stores into a slot that holds none.
    void store(int32_t index, const jsem::CellValue& value);
    void store(int32_t index, ObjectRef&& element);
    void storeRef(int32_t index, ObjectRef&& element);
    bool decode(int32_t index, jsem::CellValue& value) const;
    [[noreturn]] static void indexFailure(int32_t index);

    // The size sits in the base's tail padding; the whole row object with its
    // shared-pointer control block stays within one 112-byte allocation.
    int32_t size_ = 0;
    uint8_t inlineKinds_[kInline + 1] = {};
    std::unique_ptr<Spill> spill_;
    uint64_t inlinePayloads_[kInline] = {};
};

} // namespace zupkg::fund::oline3
