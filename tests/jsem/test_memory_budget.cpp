// The process's memory budget: its setting, its default of half the
// physical memory (as /proc/meminfo tells it), and its failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/MemoryBudget.hpp"

namespace {

using jsem::MemoryBudget;

// ZU_MEMORY_BUDGET set to a value, put back as it was afterwards.
class Setting {
public:
    // A null value unsets the variable, so a test can run as if nobody had set it.
    explicit Setting(const char* value) {
        // The old text is copied into a string because the pointer from getenv may go stale once
        // setenv or unsetenv changes the variable.
        if (const char* old = std::getenv(MemoryBudget::kVariable)) old_ = old;
        if (value != nullptr)
            ::setenv(MemoryBudget::kVariable, value, 1);
        else
            ::unsetenv(MemoryBudget::kVariable);
    }
    ~Setting() {
        if (old_)
            ::setenv(MemoryBudget::kVariable, old_->c_str(), 1);
        else
            ::unsetenv(MemoryBudget::kVariable);
    }

private:
    // Empty when the variable was absent, which differs from set to empty text: the destructor
    // then unsets it.
    std::optional<std::string> old_;
};

TEST(MemoryBudget, TheSettingIsBytesWithAnOptionalUnit) {
    struct Case {
        const char* value;
        int64_t bytes; // 0: refused
    };
    // A unit in either case scales by 2^10, 2^20 or 2^30, so 64K is 65536. The row of fourteen
    // nines with G is about 1.07e23, past the int64_t limit of about 9.2e18, and must be refused
    // rather than wrap.
    const Case cases[] = {
        {"123456789", 123456789},
        {"64K", int64_t{64} << 10},
        {"512m", int64_t{512} << 20},
        {"8G", int64_t{8} << 30},
        {"0", 0},
        {"-5", 0},
        {"1.5G", 0},
        {"10X", 0},
        {"G", 0},
        {" 1G", 0},
        {"99999999999999G", 0},
        {"1GB", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Lives for one pass, so the former value is back before the next case, also after the
        // continue.
        const Setting setting(c.value);
        if (c.bytes > 0) {
            EXPECT_EQ(MemoryBudget::bytes(), c.bytes);
            continue;
        }
        try {
            MemoryBudget::bytes();
            ADD_FAILURE() << "accepted";
        } catch (const jsem::InvalidArgument& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("jsem.InvalidArgument: ZU_MEMORY_BUDGET must be a number of "
                                  "bytes, optionally followed by K, M or G: \"") +
                          c.value + "\"");
        }
    }
}

TEST(MemoryBudget, DefaultsToHalfThePhysicalMemory) {
    const Setting unset(nullptr);
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kib = 0;
    // Reads a key and its number, then skips the unit up to the line end. The key test comes after
    // both reads, so kib already holds the MemTotal figure when the loop stops.
    while (meminfo >> key >> kib && key != "MemTotal:")
        meminfo.ignore(256, '\n');
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(MemoryBudget::bytes(), MemoryBudget::defaultBytes());
    EXPECT_NEAR(static_cast<double>(MemoryBudget::bytes()), kib * 1024.0 / 2, 64.0 * 1024 * 1024);
    // A budget set in the process wins over the environment until it is cleared.
    const Setting set("2G");
    // Zero clears the process's own budget, so the 2G from the environment counts again.
    MemoryBudget::setBytes(int64_t{3} << 20);
    EXPECT_EQ(MemoryBudget::bytes(), int64_t{3} << 20);
    MemoryBudget::setBytes(0);
    EXPECT_EQ(MemoryBudget::bytes(), int64_t{2} << 30);
}

TEST(MemoryBudget, ANeedPastItFailsNamingTheNeed) {
    MemoryBudget::setBytes(int64_t{4} << 20);
    // The limit is inclusive: a need equal to the budget passes.
    EXPECT_NO_THROW(MemoryBudget::check("a buffer", int64_t{4} << 20));
    try {
        // The true product is 2^90. It saturates at INT64_MAX, which is why the message says "more
        // than" before that number.
        MemoryBudget::check("a huge buffer", MemoryBudget::product({1 << 30, 1 << 30, 1 << 30}));
        ADD_FAILURE() << "no failure";
    } catch (const jsem::OutOfMemoryError& e) {
        EXPECT_EQ(std::string(e.what()), "jsem.OutOfMemoryError: a huge buffer needs more than "
                                         "9223372036854775807 bytes, more than the memory budget of 4194304 "
                                         "bytes (ZU_MEMORY_BUDGET)");
    }
    // Small needs fit whatever the budget.
    MemoryBudget::setBytes(1);
    EXPECT_NO_THROW(MemoryBudget::check("a small buffer", MemoryBudget::kAlwaysFits));
    EXPECT_THROW(MemoryBudget::check("a larger one", MemoryBudget::kAlwaysFits + 1), jsem::OutOfMemoryError);
    // The budget is process-wide state, so it is cleared here or later tests would run with one
    // byte.
    MemoryBudget::setBytes(0);
    EXPECT_EQ(MemoryBudget::sum(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(MemoryBudget::product({3, 0, 5}), 0);
}

} // namespace
