// The name index: every name found again after the table grows, the first
// value kept for a repeated name, and names that differ only in length or
// in one byte kept apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/namehash.h"

namespace zarn {
namespace {

TEST(NameIndex, FindsEveryNameAcrossGrowth) {
    // Lengths 0 to 40 cover the short, the eight-byte and the longer
    // paths of the hash; the table starts small and grows several times.
    std::vector<std::string> names;
    for (int len = 0; len <= 40; ++len) {
        names.push_back(std::string(static_cast<std::size_t>(len), 'a'));
        if (len > 0) {
            std::string last = names.back();
            last.back() = 'b';  // differs only in its last byte
            names.push_back(last);
        }
    }
    NameIndex<int> index;
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(index.emplace(names[i], static_cast<int>(i)));
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(index.emplace(names[i], -1)) << names[i];  // the first value stays
        const int* v = index.find(names[i]);
        ASSERT_NE(v, nullptr) << names[i];
        EXPECT_EQ(*v, static_cast<int>(i)) << names[i];
    }
    EXPECT_EQ(index.find("c"), nullptr);
    EXPECT_EQ(index.find(std::string(41, 'a')), nullptr);

    NameIndex<int> empty;
    EXPECT_EQ(empty.find("x"), nullptr);
}

}  // namespace
}  // namespace zarn
