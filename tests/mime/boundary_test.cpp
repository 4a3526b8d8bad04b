/*
 * Checks that MakeBoundary leaves a string of kBoundaryLength characters from kBoundaryAlphabet
 * for CurrentBoundary to return. With the clock and random words pinned the sequence repeats, with
 * neither pinned a thousand calls give no duplicate, and a caller's prefix stays at the front. The
 * result is state shared between calls, so each test reads it before making the next one.
 */
#include "mime/boundary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/testing/clock_seam.h"
#include "platform/testing/kernel_seam.h"

namespace mime {
namespace {

bool FromAlphabet(const std::string& text) {
    return text.find_first_not_of(kBoundaryAlphabet) == std::string::npos;
}

TEST(MakeBoundary, FixedSeamsRepeatTheSameBoundaries) {
    std::string first[3];
    for (int run = 0; run < 2; ++run) {
        // Both seams are set again for each run, so run 1 starts where run 0 did and must give the
        // same three strings in the same order.
        qeltest::FreezeClock(qeltest::TickOf(2026, 12, 26, 9, 30, 0));
        qeltest::FixRandomWords(7, 13);
        for (std::string& b : first) {
            ASSERT_EQ(MakeBoundary(nullptr), 1);
            const std::string made = CurrentBoundary();
            ASSERT_EQ(made.size(), kBoundaryLength);
            EXPECT_TRUE(FromAlphabet(made)) << made;
            if (run == 0) {
                b = made;
            } else {
                EXPECT_EQ(b, made);
            }
        }
    }
    // The kernel word changes every character, so the three differ.
    EXPECT_NE(first[0], first[1]);
    qeltest::ReleaseRandomWords();
    qeltest::ResetClock();
}

TEST(MakeBoundary, RealClockGivesDistinctBoundaries) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(MakeBoundary(nullptr), 1);
        const std::string made = CurrentBoundary();
        ASSERT_EQ(made.size(), kBoundaryLength);
        ASSERT_TRUE(FromAlphabet(made)) << made;
        seen.insert(made);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(MakeBoundary, TakesPrefixesUpTo32Bytes) {
    ASSERT_EQ(MakeBoundary("qel-"), 1);
    EXPECT_EQ(std::string(CurrentBoundary()).substr(0, 4), "qel-");
    EXPECT_EQ(std::strlen(CurrentBoundary()), kBoundaryLength);

    const std::string whole(32, 'P');
    ASSERT_EQ(MakeBoundary(whole.c_str()), 1);
    EXPECT_EQ(std::string(CurrentBoundary()), whole);

    // One byte over the limit is refused, and the boundary from the previous call stays current.
    const std::string tooLong(33, 'Q');
    EXPECT_EQ(MakeBoundary(tooLong.c_str()), -1);
    EXPECT_EQ(std::string(CurrentBoundary()), whole);
}

}  // namespace
}  // namespace mime
