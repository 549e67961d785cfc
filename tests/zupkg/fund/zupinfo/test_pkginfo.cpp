// The toolkit's about text.
#include <gtest/gtest.h>

#include <ctime>

#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"

using zupkg::fund::zupinfo::ZuPkgInfo;

TEST(PkgInfo, SignatureLines) {
    const std::string& text = ZuPkgInfo::signature();
    // Equal addresses mean both calls return the same string object, so the reference held in text
    // is not to a fresh copy.
    EXPECT_EQ(&text, &ZuPkgInfo::signature());

    std::vector<std::string> lines;
    size_t start = 0;
    // Only text followed by a newline becomes a line. An unterminated tail would be left out of
    // the vector without notice, which is why start is compared with the text's size below.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line ends with the separator";
    ASSERT_EQ(lines.size(), 16u);

    EXPECT_EQ(lines[0], "---");
    EXPECT_EQ(lines[1], "---");
    EXPECT_NE(lines[2].find("Vistra toolkit"), std::string::npos);
    const char* japanese[] = {
        "このソフトウェアには不具合や不便な点があります．また，デジタル署名はし",
        "ておりません．これらの不具合，不便な点，改竄の有無などに起因する如何な",
        "る損害等にも，当方は一切の責任を持ちません．全て使用者ご自身の責任でご",
        "利用頂きますようお願い致します．",
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[5 + i], japanese[i]);
    EXPECT_EQ(lines[10], "This software would have bugs and inconvenience. A digital signature");
    EXPECT_EQ(lines[12], "responsible for any disadvantages or damages caused by the");
    EXPECT_EQ(lines[13], "software. Please use the software at your own risk.");
    for (int blank : {4, 9, 14})
        EXPECT_EQ(lines[blank], "");

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The first year is fixed but the second follows the local clock, so the expected text is
    // built at run time and the test does not expire at new year.
    EXPECT_NE(lines[15].find("2026-" + std::to_string(local.tm_year + 1900)), std::string::npos) << lines[15];
}
