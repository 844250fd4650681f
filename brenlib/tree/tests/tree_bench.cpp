// The tree against its peers at 1e3, 1e5 and 1e6 items: insert all items in one random order,
// find them all in another, remove them all in that order. Peers:
//   - std::set<uint32_t>, the keys inside the nodes, compared inline;
//   - std::set of pointers to the same items the tree holds, compared through a function pointer
//     the compiler cannot see through: the tree's own interface;
//   - Boost's intrusive red-black set held to that interface too: one allocated node per item
//     holding the item pointer, the same opaque comparison;
//   - reported without a goal, each half of what that interface costs: std::set<uint32_t>
//     compared through the opaque call, and std::set of item pointers compared inline.
// The subjects take turns within each repetition (the order rotating), every phase is timed
// alone, and each row compares the medians of one phase per operation.
#include "brenlib/tree/bltree.h"
#include "tests/support/bench_compare.h"

#if defined(BL_BENCH_BOOST_INTRUSIVE)
#include <boost/intrusive/set.hpp>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace {

int32_t CompareKeys(const void* key, const void* item) {
    const uint32_t a = *static_cast<const uint32_t*>(key);
    const uint32_t b = *static_cast<const uint32_t*>(item);
    return static_cast<int32_t>(a > b) - static_cast<int32_t>(a < b);
}

// The comparison as a pointer the optimiser cannot follow, as a caller of the tree passes it.
BLTreeCompare OpaqueCompare() {
    BLTreeCompare compare = CompareKeys;
    asm volatile("" : "+r"(compare));
    return compare;
}

// Items 0..n-1 and two independent random orders over them, drawn afresh for every cycle: a
// small tree searched in one repeated order lets the branch predictor learn the whole sequence,
// which no real caller's keys allow.
struct Workload {
    explicit Workload(size_t n) : items(n), insertOrder(n), queryOrder(n) {
        std::iota(items.begin(), items.end(), 0u);
        std::iota(insertOrder.begin(), insertOrder.end(), size_t{0});
        std::iota(queryOrder.begin(), queryOrder.end(), size_t{0});
    }
    // Every subject starts from the same seed, so each sees the same sequence of orders.
    void Restart() { random.seed(12345); }
    void Shuffle() {
        std::shuffle(insertOrder.begin(), insertOrder.end(), random);
        std::shuffle(queryOrder.begin(), queryOrder.end(), random);
    }
    std::vector<uint32_t> items;
    std::vector<size_t> insertOrder;
    std::vector<size_t> queryOrder;
    std::mt19937 random;
};

struct TreeSubject {
    BLTree tree = nullptr;
    BLTreeCompare compare = OpaqueCompare();
    bool Insert(uint32_t* item) { return BLTreeInsert(&tree, item, item, compare) == BLS_OK; }
    bool Find(const uint32_t* key) const {
        return BLTreeFind(tree, key, compare, BL_TREE_EXACT) != nullptr;
    }
    bool Remove(const uint32_t* key) { return BLTreeRemove(&tree, key, compare) == BLS_OK; }
};

struct KeySetSubject {
    std::set<uint32_t> set;
    bool Insert(const uint32_t* item) { return set.insert(*item).second; }
    bool Find(const uint32_t* key) const { return set.find(*key) != set.end(); }
    bool Remove(const uint32_t* key) { return set.erase(*key) == 1; }
};

struct ThroughPointer {
    BLTreeCompare compare;
    bool operator()(const uint32_t* a, const uint32_t* b) const { return compare(a, b) < 0; }
};

struct PointerSetSubject {
    std::set<const uint32_t*, ThroughPointer> set{ThroughPointer{OpaqueCompare()}};
    bool Insert(const uint32_t* item) { return set.insert(item).second; }
    bool Find(const uint32_t* key) const { return set.find(key) != set.end(); }
    bool Remove(const uint32_t* key) { return set.erase(key) == 1; }
};

// Two halves of the interface's cost, reported without a goal: keys inside the nodes compared
// through the opaque call, and pointers to the items compared inline.
struct KeysThroughCall {
    BLTreeCompare compare;
    bool operator()(const uint32_t& a, const uint32_t& b) const { return compare(&a, &b) < 0; }
};

struct KeyCallSetSubject {
    std::set<uint32_t, KeysThroughCall> set{KeysThroughCall{OpaqueCompare()}};
    bool Insert(const uint32_t* item) { return set.insert(*item).second; }
    bool Find(const uint32_t* key) const { return set.find(*key) != set.end(); }
    bool Remove(const uint32_t* key) { return set.erase(*key) == 1; }
};

struct ItemsInline {
    bool operator()(const uint32_t* a, const uint32_t* b) const { return *a < *b; }
};

struct PointerInlineSetSubject {
    std::set<const uint32_t*, ItemsInline> set;
    bool Insert(const uint32_t* item) { return set.insert(item).second; }
    bool Find(const uint32_t* key) const { return set.find(key) != set.end(); }
    bool Remove(const uint32_t* key) { return set.erase(key) == 1; }
};

#if defined(BL_BENCH_BOOST_INTRUSIVE)
namespace bi = boost::intrusive;

// What the tree allocates per item, as a Boost hook: links, colour and the item pointer.
struct IntrusiveNode : bi::set_base_hook<bi::optimize_size<false>> {
    const uint32_t* item;
};

// The comparison is a runtime function pointer, so it lives in a global the set's comparator
// reads (Boost's comparators are default-constructed).
BLTreeCompare g_intrusiveCompare = nullptr;

struct NodeOrder {
    bool operator()(const IntrusiveNode& a, const IntrusiveNode& b) const {
        return g_intrusiveCompare(a.item, b.item) < 0;
    }
};
struct KeyOrder {
    bool operator()(const uint32_t* key, const IntrusiveNode& n) const {
        return g_intrusiveCompare(key, n.item) < 0;
    }
    bool operator()(const IntrusiveNode& n, const uint32_t* key) const {
        return g_intrusiveCompare(n.item, key) < 0;
    }
};

struct IntrusiveSetSubject {
    using Set = bi::set<IntrusiveNode, bi::compare<NodeOrder>>;
    Set set;
    IntrusiveSetSubject() { g_intrusiveCompare = OpaqueCompare(); }
    IntrusiveSetSubject(const IntrusiveSetSubject&) = delete;
    IntrusiveSetSubject& operator=(const IntrusiveSetSubject&) = delete;
    ~IntrusiveSetSubject() {
        set.clear_and_dispose([](IntrusiveNode* node) { delete node; });
    }
    bool Insert(const uint32_t* item) {
        Set::insert_commit_data commit;
        if (!set.insert_check(item, KeyOrder(), commit).second) {
            return false;
        }
        auto* node = new IntrusiveNode;
        node->item = item;
        set.insert_commit(*node, commit);
        return true;
    }
    bool Find(const uint32_t* key) const { return set.find(key, KeyOrder()) != set.end(); }
    bool Remove(const uint32_t* key) {
        return set.erase_and_dispose(key, KeyOrder(), [](IntrusiveNode* node) { delete node; }) ==
               1;
    }
};
#endif

enum Phase { kInsert, kFind, kRemove, kPhases };
constexpr const char* kPhaseNames[kPhases] = {"insert", "find", "remove"};

using Clock = std::chrono::steady_clock;
using PhaseNs = std::array<double, kPhases>; // nanoseconds per operation

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Cycles of insert-all, find-all, remove-all until `seconds` have passed (at least one cycle);
// each phase's time is summed on its own. The container is empty again after every cycle.
template <class Subject> PhaseNs TimeCycles(Workload& work, double seconds) {
    Subject subject;
    std::array<double, kPhases> spent = {};
    size_t operations = 0;
    size_t misses = 0;
    work.Restart();
    const Clock::time_point start = Clock::now();
    do {
        work.Shuffle();
        Clock::time_point t0 = Clock::now();
        for (const size_t i : work.insertOrder) {
            misses += subject.Insert(&work.items[i]) ? 0 : 1;
        }
        Clock::time_point t1 = Clock::now();
        for (const size_t i : work.queryOrder) {
            misses += subject.Find(&work.items[i]) ? 0 : 1;
        }
        Clock::time_point t2 = Clock::now();
        for (const size_t i : work.queryOrder) {
            misses += subject.Remove(&work.items[i]) ? 0 : 1;
        }
        Clock::time_point t3 = Clock::now();
        spent[kInsert] += Seconds(t0, t1);
        spent[kFind] += Seconds(t1, t2);
        spent[kRemove] += Seconds(t2, t3);
        operations += work.items.size();
    } while (Seconds(start, Clock::now()) < seconds);
    if (misses != 0) {
        std::fprintf(stderr, "a subject lost or refused %zu items\n", misses);
        std::exit(2);
    }
    PhaseNs ns;
    for (int p = 0; p < kPhases; ++p) {
        ns[p] = spent[p] * 1e9 / static_cast<double>(operations);
    }
    return ns;
}

struct Subject {
    const char* name; // as the peer's column of a row
    PhaseNs (*time)(Workload&, double);
    double goal; // the tree's median over the peer's, at most
};

constexpr double kGoalAgainstKeys = 1.3;
constexpr double kGoalAgainstSameInterface = 1.0;

const Subject kSubjects[] = {
    {"bltree", TimeCycles<TreeSubject>, 0},
    {"std::set<uint32_t>", TimeCycles<KeySetSubject>, kGoalAgainstKeys},
    {"std::set, same interface", TimeCycles<PointerSetSubject>, kGoalAgainstSameInterface},
#if defined(BL_BENCH_BOOST_INTRUSIVE)
    {"boost::intrusive::set, same intf.", TimeCycles<IntrusiveSetSubject>,
     kGoalAgainstSameInterface},
#endif
    {"std::set<uint32_t>, opaque compare", TimeCycles<KeyCallSetSubject>, bltest::kReportOnly},
    {"std::set of item ptrs, inline cmp", TimeCycles<PointerInlineSetSubject>, bltest::kReportOnly},
};
constexpr int kSubjectCount = sizeof kSubjects / sizeof kSubjects[0];

struct Size {
    size_t n;
    const char* label;
    double secondsPerRun;
};

// One repetition runs every subject once, starting with a different one each time.
void CompareAtSize(bltest::Comparisons& rows, const Size& size, int repetitions) {
    Workload work(size.n);
    std::vector<double> runs[kSubjectCount][kPhases];
    for (int rep = 0; rep < repetitions; ++rep) {
        for (int k = 0; k < kSubjectCount; ++k) {
            const int s = (rep + k) % kSubjectCount;
            const PhaseNs ns = kSubjects[s].time(work, size.secondsPerRun);
            for (int p = 0; p < kPhases; ++p) {
                runs[s][p].push_back(ns[p]);
            }
        }
    }
    for (int p = 0; p < kPhases; ++p) {
        const bltest::Sample tree = bltest::Summarise(runs[0][p]);
        for (int s = 1; s < kSubjectCount; ++s) {
            bltest::ComparisonResult r{tree, bltest::Summarise(runs[s][p]), 0, false};
            r.ratio = r.subject.medianNs / r.peer.medianNs;
            r.met = r.ratio <= kSubjects[s].goal;
            char name[96];
            std::snprintf(name, sizeof name, "tree %s %s vs %s", kPhaseNames[p], size.label,
                          kSubjects[s].name);
            rows.Row(name, r, kSubjects[s].goal);
        }
    }
}

// Arguments, when given, name the sizes to run ("1e3", "1e5", "1e6"); by default all of them.
bool Wanted(const char* label, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], label) == 0) {
            return true;
        }
    }
    return argc < 2;
}

} // namespace

int main(int argc, char** argv) {
#if !defined(BL_BENCH_BOOST_INTRUSIVE)
    std::fprintf(stderr, "tree_bench: peer missing: boost/intrusive/set.hpp (libboost-dev)\n");
    return 2;
#else
    const Size sizes[] = {{1000, "1e3", 0.05}, {100000, "1e5", 0.1}, {1000000, "1e6", 0}};
    bltest::Comparisons rows;
    bltest::Comparisons::PrintHeader();
    for (const Size& size : sizes) {
        if (Wanted(size.label, argc, argv)) {
            CompareAtSize(rows, size, size.n >= 1000000 ? 5 : 7);
        }
    }
    return rows.ExitCode();
#endif
}
