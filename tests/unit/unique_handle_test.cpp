/*
 * Checks the ownership rules of platform::UniqueHandle, with plain ints as handles and a deleter
 * that logs each one it frees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/unique_handle.h"

namespace {

// Records every handle it frees, so a test sees leaks and double frees alike.
struct RecordFree {
    // A default-constructed Handle leaves this null, so its deleter must not be called.
    std::vector<int>* freed = nullptr;
    void operator()(int handle) const { freed->push_back(handle); }
};
using Handle = platform::UniqueHandle<int, RecordFree>;

TEST(UniqueHandle, FreesEachResourceExactlyOnceWhateverTheWayOut) {
    std::vector<int> freed;
    {
        Handle kept(1, {&freed});
        Handle moved_from(2, {&freed});
        Handle moved_to(std::move(moved_from));
        Handle replaced(3, {&freed});
        replaced = Handle(4, {&freed});  // 3 goes now
        EXPECT_EQ(freed, std::vector<int>{3});

        Handle given_up(5, {&freed});
        EXPECT_EQ(given_up.release(), 5);
        Handle reset_twice(6, {&freed});
        reset_twice.reset();
        reset_twice.reset();
        Handle empty;
        EXPECT_FALSE(empty);
        EXPECT_FALSE(moved_from);
        EXPECT_TRUE(moved_to);
    }
    // Locals die in reverse order, so the log reads 3, 6, 4, 2, 1 before sorting; 5 is absent
    // because release() gave it up.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 4, 6}));
}

}  // namespace
