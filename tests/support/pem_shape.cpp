/*
 * Splits text into lines and checks the PEM layout that expect_pem_shape describes. The checks
 * rely on the split keeping a final empty piece: text ending in "\n" then yields an empty last
 * line, and that line fails the END-marker check.
 */
#include "support/pem_shape.h"

#include <gtest/gtest.h>

namespace test {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // The rest after the last "\n" is always added, even when empty, so "a\n" gives {"a", ""} and
    // "" gives {""}.
    lines.push_back(text.substr(start));
    return lines;
}

void expect_pem_shape(const std::string& pem, const std::string& label) {
    ASSERT_FALSE(pem.empty());
    EXPECT_NE(pem.back(), '\n');
    EXPECT_EQ(pem.find('\r'), std::string::npos);
    std::vector<std::string> lines = split_lines(pem);
    // Three lines is the least: the BEGIN marker, one body line and the END marker.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "-----BEGIN " + label + "-----");
    EXPECT_EQ(lines.back(), "-----END " + label + "-----");
    // Every body line except the last one must hold exactly 64 characters.
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64u) << "line " << i;
    const std::string& last_body = lines[lines.size() - 2];
    EXPECT_GE(last_body.size(), 1u);
    EXPECT_LE(last_body.size(), 64u);
}

}  // namespace test
