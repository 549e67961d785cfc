// The 48-bit generator against the oracle table of ten successive draws per
// seed and call, plus the argument checks and the state rules around seeding.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/Random48.hpp"
#include "support/TestSupport.hpp"

namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string hex64(uint64_t v) {
    std::ostringstream out;
    out << std::hex << v;
    return out.str();
}

// The results of one oracle call, written as the table writes them.
std::vector<std::string> draw(jsem::Random48& r, const std::string& call, size_t count) {
    std::vector<std::string> out;
    if (call.rfind("sort of 0..9", 0) == 0) {
        std::vector<double> keys(10);
        for (double& k : keys)
            k = r.nextDouble();
        std::vector<int> order(10);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        for (int i : order)
            out.push_back(std::to_string(i));
        return out;
    }
    for (size_t i = 0; i < count; ++i) {
        if (call == "nextInt()") {
            out.push_back(std::to_string(r.nextInt()));
        } else if (call.rfind("nextInt(", 0) == 0) {
            out.push_back(std::to_string(r.nextInt(std::stoi(call.substr(8)))));
        } else if (call == "nextLong()") {
            out.push_back(std::to_string(r.nextLong()));
        } else if (call == "nextBoolean()") {
            out.push_back(r.nextBoolean() ? "true" : "false");
        } else if (call == "nextDouble() bits") {
            out.push_back(hex64(std::bit_cast<uint64_t>(r.nextDouble())));
        } else if (call == "nextGaussian() bits") {
            out.push_back(hex64(std::bit_cast<uint64_t>(r.nextGaussian())));
        } else if (call == "nextFloat() bits") {
            out.push_back(hex64(std::bit_cast<uint32_t>(r.nextFloat())));
        } else {
            ADD_FAILURE() << "oracle call not understood: " << call;
            return out;
        }
    }
    return out;
}

TEST(Random48, MatchesEveryOracleRow) {
    const auto rows = testsupport::readTsv("oracles/random48.tsv");
    ASSERT_GE(rows.size(), 54u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const int64_t seed = std::stoll(row[0]);
        const auto expected = words(row[2]);
        jsem::Random48 fresh(seed);
        EXPECT_EQ(draw(fresh, row[1], expected.size()), expected) << "seed " << seed << ", " << row[1];
        // Re-seeding a used generator must give the same sequence as a new one
        // (this also drops a saved normal deviate).
        jsem::Random48 reused(seed + 1);
        reused.nextGaussian();
        reused.setSeed(seed);
        EXPECT_EQ(draw(reused, row[1], expected.size()), expected) << "reseeded " << seed << ", " << row[1];
    }
}

TEST(Random48, BoundMustBePositive) {
    jsem::Random48 r(7);
    for (int32_t bad : {0, -1, INT32_MIN}) {
        try {
            r.nextInt(bad);
            FAIL() << "accepted bound " << bad;
        } catch (const jsem::InvalidArgument& e) {
            EXPECT_NE(std::string(e.what()).find("bound must be positive"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(std::to_string(bad)), std::string::npos);
        }
    }
    EXPECT_THROW(r.next(0), jsem::InvalidArgument);
    EXPECT_THROW(r.next(33), jsem::InvalidArgument);
}

// For a bound just above 2^30 only the draws of 31 bits below the bound are
// kept (about half are rejected), so the result is the first such draw.
TEST(Random48, BoundedDrawRejectsTheIncompleteTop) {
    const int32_t bound = (1 << 30) + 1;
    jsem::Random48 r(2024);
    jsem::Random48 twin(2024);
    int rejected = 0;
    for (int i = 0; i < 200; ++i) {
        int32_t raw = twin.next(31);
        while (raw >= bound) {
            ++rejected;
            raw = twin.next(31);
        }
        ASSERT_EQ(r.nextInt(bound), raw) << "draw " << i;
    }
    EXPECT_GT(rejected, 50);
    // The largest bound: every value below 2^31 - 1 is kept.
    jsem::Random48 big(5);
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(big.nextInt(INT32_MAX), INT32_MAX);
}

TEST(Random48, DefaultSeedsDiffer) {
    std::set<int64_t> firsts;
    for (int i = 0; i < 100; ++i)
        firsts.insert(jsem::Random48().nextLong());
    EXPECT_EQ(firsts.size(), 100u);
}

} // namespace
