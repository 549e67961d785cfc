/*
 * Checks the generator in three ways: against stored digests and keystreams, by comparing two
 * instances left unseeded, and by running the state update beside a plain byte loop. The first
 * test sends a passphrase through sha1, setSeed and nextBytes in turn, so a wrong digest also
 * spoils the stream that follows. Random48 objects with fixed seeds choose the chunk lengths,
 * states and blocks, which keeps a failing case repeatable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "jsem/Random48.hpp"
#include "jsem/Sha1Prng.hpp"
#include "support/TestSupport.hpp"

namespace {
std::string hexOf(const uint8_t* p, size_t n) {
    return testsupport::toHex(std::string(p, p + n));
}
} // namespace

// Each row: a passphrase, its SHA-1, and the first 256 bytes of the generator
// seeded with that digest before any draw.
TEST(Sha1Prng, KeystreamsOfTheOracleTableInOneDrawAndInAnyChunking) {
    const auto rows = testsupport::readTsv("oracles/sha1prng.tsv");
    // Without this guard an empty table would skip the loop and pass.
    ASSERT_GE(rows.size(), 5u);
    jsem::Random48 chunks(11);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const std::string passphrase = testsupport::fromHex(row[0]);
        const auto digest = jsem::Sha1Prng::sha1(passphrase);
        EXPECT_EQ(hexOf(digest.data(), digest.size()), row[1]) << row[0];

        jsem::Sha1Prng whole;
        whole.setSeed(digest.data(), digest.size());
        std::vector<uint8_t> out(256);
        whole.nextBytes(out.data(), out.size());
        EXPECT_EQ(hexOf(out.data(), out.size()), row[2]) << row[0];

        for (int trial = 0; trial < 20; ++trial) {
            jsem::Sha1Prng pieces;
            pieces.setSeed(digest.data(), digest.size());
            std::vector<uint8_t> got(256);
            size_t at = 0;
            while (at < got.size()) {
                // The lengths stay below 45, so a draw can end inside a 20-byte SHA-1 block or run
                // across more than one. The minimum keeps the last piece within the 256 bytes.
                const size_t n = std::min<size_t>(got.size() - at, static_cast<size_t>(chunks.nextInt(45)));
                pieces.nextBytes(got.data() + at, n);
                at += n;
            }
            ASSERT_EQ(hexOf(got.data(), got.size()), row[2]) << row[0] << " trial " << trial;
        }
    }
}

TEST(Sha1Prng, AnUnseededGeneratorSeedsItselfAndDiffersFromRunToRun) {
    jsem::Sha1Prng a, b;
    uint8_t x[32], y[32];
    a.nextBytes(x, sizeof x);
    b.nextBytes(y, sizeof y);
    EXPECT_NE(hexOf(x, sizeof x), hexOf(y, sizeof y));
}

// The state rule written out byte by byte, beside the generator's own form
// of it, on random states and blocks and on carries that run the whole way.
TEST(Sha1Prng, TheStateAdvancesByTheSignedByteSum) {
    // The bytes are added as signed values from index 0 up, with a starting carry of 1. Two 0x80
    // bytes give -128 - 128 + 1 = -255, stored as 0x01 with carry -1; the next pair gives -257,
    // stored as 0xff with carry -2.
    const auto reference = [](std::array<uint8_t, 20> state, const std::array<uint8_t, 20>& block) {
        int last = 1;
        bool changed = false;
        for (size_t i = 0; i < 20; ++i) {
            const int v = static_cast<int8_t>(state[i]) + static_cast<int8_t>(block[i]) + last;
            // The comparison has to come before the store, which overwrites the old byte.
            changed = changed || state[i] != static_cast<uint8_t>(v);
            state[i] = static_cast<uint8_t>(v);
            last = v >> 8;
        }
        if (!changed) ++state[0];
        return state;
    };
    jsem::Random48 r(3);
    std::vector<std::pair<std::array<uint8_t, 20>, std::array<uint8_t, 20>>> cases;
    for (int k = 0; k < 20000; ++k) {
        std::array<uint8_t, 20> s{}, b{};
        for (auto& v : s)
            v = static_cast<uint8_t>(r.nextInt(256));
        // About a quarter of the block bytes are 0x7f, 0x80 or 0x81, around the point where the
        // sign flips.
        for (auto& v : b)
            v = static_cast<uint8_t>(r.nextInt(4) == 0 ? 0x7f + r.nextInt(3) : r.nextInt(256));
        cases.push_back({s, b});
    }
    std::array<uint8_t, 20> ff{}, zero{}, eighty{};
    ff.fill(0xff);
    eighty.fill(0x80);
    cases.push_back({ff, zero});
    cases.push_back({zero, ff});
    cases.push_back({eighty, eighty});
    cases.push_back({ff, ff});
    // Blocks that leave the state unchanged, which then moves its first byte
    // alone (0xff becomes 0x00 with no carry).
    std::array<uint8_t, 20> minusOne{}, low7f{}, lowff{}, carryBack{};
    minusOne[0] = 0xff;
    low7f[0] = 0x7f;
    lowff[0] = 0xff;
    carryBack[0] = 0xff;
    carryBack[1] = 0x01;
    cases.push_back({zero, minusOne});
    cases.push_back({low7f, minusOne});
    // Here -1 - 1 + 1 = -1 keeps 0xff and carries -1, which the 0x01 in the next byte cancels.
    cases.push_back({lowff, carryBack});
    for (const auto& [s, b] : cases) {
        auto got = s;
        jsem::Sha1Prng::advance(got, b);
        ASSERT_EQ(got, reference(s, b));
    }
    // A literal expected value, so this case does not rest on the reference loop.
    auto unchanged = lowff;
    jsem::Sha1Prng::advance(unchanged, carryBack);
    EXPECT_EQ(unchanged, zero);
}
