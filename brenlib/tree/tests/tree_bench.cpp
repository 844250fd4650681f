// The tree against std::set: insert, exact find and remove of n keys in a fixed random order.
// Three references: std::set of the keys themselves; std::set of pointers to the same items the
// tree holds, compared inline; and the same with the tree's comparison called through a function
// pointer the compiler cannot see through, which is what the tree's interface imposes.
#include "brenlib/tree/bltree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace {

int32_t CompareKeys(const void* key, const void* item) {
    const uint32_t a = *static_cast<const uint32_t*>(key);
    const uint32_t b = *static_cast<const uint32_t*>(item);
    return static_cast<int32_t>(a > b) - static_cast<int32_t>(a < b);
}

struct ByPointee {
    bool operator()(const uint32_t* a, const uint32_t* b) const { return *a < *b; }
};

struct ThroughPointer {
    BLTreeCompare compare;
    bool operator()(const uint32_t* a, const uint32_t* b) const { return compare(a, b) < 0; }
};

ThroughPointer OpaqueComparison() {
    BLTreeCompare compare = CompareKeys;
    benchmark::DoNotOptimize(compare); // keeps the call from being inlined
    return {compare};
}

// Items 0..n-1 and two independent random orders over them.
struct Workload {
    explicit Workload(size_t n) : items(n), insertOrder(n), queryOrder(n) {
        std::iota(items.begin(), items.end(), 0u);
        std::iota(insertOrder.begin(), insertOrder.end(), size_t{0});
        std::iota(queryOrder.begin(), queryOrder.end(), size_t{0});
        std::mt19937 random(12345);
        std::shuffle(insertOrder.begin(), insertOrder.end(), random);
        std::shuffle(queryOrder.begin(), queryOrder.end(), random);
    }
    std::vector<uint32_t> items;
    std::vector<size_t> insertOrder;
    std::vector<size_t> queryOrder;
};

const Workload& WorkloadOf(size_t n) {
    static const Workload small(100000);
    static const Workload large(1000000);
    return n == small.items.size() ? small : large;
}

// The three containers behind one interface of insert-all, find-all, remove-all.
struct TreeSubject {
    BLTree tree = nullptr;
    TreeSubject() = default;
    TreeSubject(const TreeSubject&) = delete;
    TreeSubject& operator=(const TreeSubject&) = delete;
    ~TreeSubject() { BLTreeDestroy(&tree, nullptr, nullptr); }
    void Insert(const uint32_t* item) {
        benchmark::DoNotOptimize(
            BLTreeInsert(&tree, const_cast<uint32_t*>(item), item, CompareKeys));
    }
    bool Find(const uint32_t* key) const {
        return BLTreeFind(tree, key, CompareKeys, BL_TREE_EXACT) != nullptr;
    }
    void Remove(const uint32_t* key) {
        benchmark::DoNotOptimize(BLTreeRemove(&tree, key, CompareKeys));
    }
};

struct KeySetSubject {
    std::set<uint32_t> set;
    void Insert(const uint32_t* item) { set.insert(*item); }
    bool Find(const uint32_t* key) const { return set.find(*key) != set.end(); }
    void Remove(const uint32_t* key) { set.erase(*key); }
};

struct PointerSetSubject {
    std::set<const uint32_t*, ByPointee> set;
    void Insert(const uint32_t* item) { set.insert(item); }
    bool Find(const uint32_t* key) const { return set.find(key) != set.end(); }
    void Remove(const uint32_t* key) { set.erase(key); }
};

struct CallbackSetSubject {
    std::set<const uint32_t*, ThroughPointer> set{OpaqueComparison()};
    void Insert(const uint32_t* item) { set.insert(item); }
    bool Find(const uint32_t* key) const { return set.find(key) != set.end(); }
    void Remove(const uint32_t* key) { set.erase(key); }
};

template <class Subject> void InsertAll(Subject& subject, const Workload& work) {
    for (const size_t i : work.insertOrder) {
        subject.Insert(&work.items[i]);
    }
}

template <class Subject> void BM_Insert(benchmark::State& state) {
    const Workload& work = WorkloadOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::optional<Subject> subject(std::in_place);
        InsertAll(*subject, work);
        state.PauseTiming(); // the teardown is not part of the measure
        subject.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Subject> void BM_Find(benchmark::State& state) {
    const Workload& work = WorkloadOf(static_cast<size_t>(state.range(0)));
    Subject subject;
    InsertAll(subject, work);
    for (auto _ : state) {
        size_t found = 0;
        for (const size_t i : work.queryOrder) {
            found += subject.Find(&work.items[i]) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Subject> void BM_Remove(benchmark::State& state) {
    const Workload& work = WorkloadOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Subject subject;
        InsertAll(subject, work);
        state.ResumeTiming();
        for (const size_t i : work.queryOrder) {
            subject.Remove(&work.items[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// On a shared machine the fastest of the repetitions is the least disturbed one.
double Fastest(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(100000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", Fastest);
}

#define TREE_BENCH(operation)                                                                      \
    BENCHMARK_TEMPLATE(operation, TreeSubject)->Apply(Sizes);                                      \
    BENCHMARK_TEMPLATE(operation, KeySetSubject)->Apply(Sizes);                                    \
    BENCHMARK_TEMPLATE(operation, PointerSetSubject)->Apply(Sizes);                                \
    BENCHMARK_TEMPLATE(operation, CallbackSetSubject)->Apply(Sizes)

TREE_BENCH(BM_Insert);
TREE_BENCH(BM_Find);
TREE_BENCH(BM_Remove);

} // namespace

BENCHMARK_MAIN();
