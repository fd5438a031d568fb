#include "assets/addressables/detail/HandleTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace QV::detail {
namespace {

// The table against an ordered map over a long run of adds and removes in every order (newest first, oldest
// first, at random, unknown ids), so that holes at the end, holes inside and compactions all happen, over
// runs of consecutive ids and ids with gaps.
TEST(HandleTableTest, BehavesAsAnOrderedMapThroughHolesAndCompactions) {
    HandleTable<std::string> table;
    std::map<int64_t, std::string> model;
    std::mt19937 random(7);
    int64_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        const unsigned choice = random() % 10;
        if (choice < 5 || model.empty()) {
            const std::string value = "v" + std::to_string(next);
            EXPECT_EQ(value, table.Add(next, value));
            model.emplace(next, value);
            next += random() % 4 == 0 ? 3 : 1;  // now and then ids that never reach the table
        } else {
            int64_t id = next;  // unknown
            if (choice < 7)
                id = model.rbegin()->first;
            else if (choice < 8)
                id = model.begin()->first;
            else if (choice < 9)
                id = std::next(model.begin(), static_cast<long>(random() % model.size()))->first;
            const auto removed = table.Remove(id);
            const auto it = model.find(id);
            ASSERT_EQ(it != model.end(), removed.has_value());
            if (removed) {
                EXPECT_EQ(it->second, *removed);
                model.erase(it);
            }
            EXPECT_FALSE(table.Contains(id));
        }
        ASSERT_EQ(model.size(), table.Size());
        if (step % 499 == 0) {
            for (int64_t id = 0; id < next; ++id) {
                const std::string* found = table.Find(id);
                const auto it = model.find(id);
                ASSERT_EQ(it != model.end(), found != nullptr) << id;
                if (found != nullptr) {
                    EXPECT_EQ(it->second, *found);
                }
            }
        }
    }
    using Pairs = std::vector<std::pair<int64_t, std::string>>;
    EXPECT_EQ(Pairs(model.begin(), model.end()), table.TakeAll());
    EXPECT_EQ(0u, table.Size());
    table.Add(0, "again");  // ids may start over once the table was emptied
    EXPECT_EQ("again", *table.Find(0));
}

}  // namespace
}  // namespace QV::detail
