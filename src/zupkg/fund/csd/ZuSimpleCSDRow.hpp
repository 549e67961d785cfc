// The plain row of a keyed-row document, and the base of typed rows: a typed
// row passes its prefix to the constructor and overrides keyPrefix, popAll
// (fields from values, in a fixed order) and pushAll (back, in that order).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zupkg/fund/csd/ZuCSDRow.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::csd {

class ZuCSData;

class ZuSimpleCSDRow : public ZuCSDRow {
    // Names the constructor only the document uses.
    struct Adopting {
        explicit Adopting() = default;
    };

public:
    // A row keyed "$" + prefix + "$" + the next key suffix.
    ZuSimpleCSDRow();
    explicit ZuSimpleCSDRow(const std::string& prefix);
    // A plain row read from text: the values are the line's cells, the key
    // included. It uses up a serial number as the other constructors do,
    // without making the key that the cells replace at once.
    ZuSimpleCSDRow(Adopting, std::shared_ptr<oline3::ZuSimpleObjLine> values);
    ~ZuSimpleCSDRow() override;
    ZuSimpleCSDRow(const ZuSimpleCSDRow&) = delete;
    ZuSimpleCSDRow& operator=(const ZuSimpleCSDRow&) = delete;

    // Appends after the last value, whatever the push cursor.
    virtual bool add(jsem::ObjectRef v);
    // Drops every value, the key included; both cursors go to 0.
    virtual void clear();
    jsem::ObjectRef get(int32_t i) const override;
    // Typed reads: a number may be any integer or real kind (to int reals
    // are cut toward zero, longs keep their low 32 bits); none where a truth
    // value or number is needed is a null-reference failure, another kind a
    // type mismatch. Texts are never converted.
    virtual bool getBoolean(int32_t i) const;
    virtual double getDouble(int32_t i) const;
    virtual int32_t getInt(int32_t i) const;
    virtual std::optional<std::string> getString(int32_t i) const;
    std::string keyPrefix() const override { return "."; }
    jsem::ObjectRef pop() override;
    void popAll() override { indexPop = 1; }
    virtual bool popBoolean();
    virtual double popDouble();
    // The next value when it equals expected (same kind and value); else a
    // ZuExceptionWrapper around a ZuCSDException "<value>!=<expected>".
    virtual jsem::ObjectRef popFor(const jsem::ObjectRef& expected);
    virtual int32_t popInt();
    virtual std::optional<std::string> popString();
    bool push(jsem::ObjectRef v) override;
    void pushAll() override { indexPush = 1; }
    jsem::ObjectRef set(int32_t i, jsem::ObjectRef v) override;
    // Replaces every value, the key included, by l's; returns the old list.
    virtual std::shared_ptr<oline3::ZuSimpleObjLine> set(const oline3::ZuObjLine& l);
    int32_t size() const override { return rdata->size(); }
    std::string& toAppendable(std::string& out, const std::optional<std::string>& format) const override;
    // The row's line with "%1.5g".
    std::string toString() const override;
    std::shared_ptr<ZuCSDRow> newOfSameType() const override;

    // Value i without taking a reference to it: good while the row holds it.
    const jsem::Object* peekValue(int32_t i) const { return rdata->peek(i); }
    // Value 0 the same way, kept at hand: writing a link reads it from a
    // row that is rarely near in memory.
    const jsem::Object* peekKey() const { return key_; }

    int32_t pushCursor() const { return indexPush; }
    int32_t popCursor() const { return indexPop; }

protected:
    // A typed row's own kind, made by its no-argument constructor.
    template <class Row> static std::shared_ptr<ZuCSDRow> make() { return std::make_shared<Row>(); }

private:
    friend class ZuCSData;
    void initKey(const std::string& prefix);
    void resetPop(int32_t i) { indexPop = i; }
    void resetPush(int32_t i) { indexPush = i; }

    // After every change that may touch value 0.
    void keyChanged() { key_ = rdata->peek(KEY_INDEX); }

    std::shared_ptr<oline3::ZuSimpleObjLine> rdata;
    const jsem::Object* key_ = nullptr;
    int32_t indexPush = 0;
    int32_t indexPop = 0;
};

// The text of one value as a row's line writes it, appended to out.
void appendCSDValue(std::string& out, const jsem::ObjectRef& value, const std::optional<std::string>& format);
void appendCSDValue(std::string& out, const jsem::Object* value, const std::optional<std::string>& format);

} // namespace zupkg::fund::csd
