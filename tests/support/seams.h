// Overrides entries of a service's call table (its `*_os.h`) for a test, in the manner of a
// system-call table: one entry by name, every overridden table restored at once. A Seams object
// saves a whole table the first time it overrides one of its entries and puts every table it
// saved back when it goes, so a fixture that holds one restores them after each test, pass or
// fail. Objects nest (a fixture's and a test's own); only the innermost live one may change a
// table. Use them from the test's thread, before it starts threads that reach the tables.
// An element of the start-up table (BLServiceTable(), brenlib/core/services.h) is a table of its
// own; its elements share one type, so a fake passes a call through with the object's
// Original(), which tells them apart, never with the free bltest::Original().
#ifndef TESTS_SUPPORT_SEAMS_H
#define TESTS_SUPPORT_SEAMS_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

namespace bltest {

namespace seams {

struct SavedTable {
    void* table;
    std::shared_ptr<const void> before; // the table as its Seams object found it
    void (*restore)(void* table, const void* before);
};

// Saved tables of every live Seams object, outermost first.
inline std::vector<SavedTable>& Saved() {
    static std::vector<SavedTable> saved;
    return saved;
}

// A table as the first Seams object to override it found it: the real calls, since every
// override goes through a Seams object and is undone. Written once, on the test's thread, so
// fakes on other threads read it safely.
template <class Calls> struct Real {
    static inline bool saved = false;
    static inline Calls calls{};
};

inline int& LiveObjects() {
    static int live = 0;
    return live;
}

[[noreturn]] inline void Misuse(const char* what) {
    fprintf(stderr, "bltest::Seams: %s\n", what);
    abort();
}

} // namespace seams

class Seams {
public:
    Seams() : first_(seams::Saved().size()), depth_(++seams::LiveObjects()) {}
    ~Seams() {
        Restore();
        --seams::LiveObjects();
    }
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;

    // Sets one entry until this object goes (or Restore()).
    template <class Calls, class Entry>
    void Override(Calls* table, Entry Calls::*entry, std::type_identity_t<Entry> value) {
        Save(table);
        table->*entry = value;
    }
    // Replaces the whole table, for a fake of every call.
    template <class Calls> void Replace(Calls* table, const Calls& calls) {
        Save(table);
        *table = calls;
    }

    // The table as this object found it (the table itself when this object has not changed it):
    // what a fake installed through this object calls to pass a call through.
    template <class Calls> const Calls& Original(Calls* table) const {
        const Calls* before = Before(table);
        return before != nullptr ? *before : *table;
    }

    // Puts every table this object overrode back as it found them.
    void Restore() {
        std::vector<seams::SavedTable>& saved = seams::Saved();
        if (saved.size() > first_ && depth_ != seams::LiveObjects()) {
            seams::Misuse("objects must go in the reverse order of their making");
        }
        while (saved.size() > first_) {
            saved.back().restore(saved.back().table, saved.back().before.get());
            saved.pop_back();
        }
    }

private:
    template <class Calls> const Calls* Before(Calls* table) const {
        const std::vector<seams::SavedTable>& saved = seams::Saved();
        for (size_t i = first_; i < saved.size(); ++i) {
            if (saved[i].table == table) {
                return static_cast<const Calls*>(saved[i].before.get());
            }
        }
        return nullptr;
    }

    template <class Calls> void Save(Calls* table) {
        static_assert(std::is_trivially_copyable_v<Calls>, "a call table is a plain record");
        if (depth_ != seams::LiveObjects()) {
            seams::Misuse("only the innermost live object may override");
        }
        if (Before(table) != nullptr) {
            return;
        }
        if (!seams::Real<Calls>::saved) {
            seams::Real<Calls>::calls = *table;
            seams::Real<Calls>::saved = true;
        }
        seams::Saved().push_back(
            {table, std::make_shared<const Calls>(*table), [](void* to, const void* from) {
                 *static_cast<Calls*>(to) = *static_cast<const Calls*>(from);
             }});
    }

    size_t first_;
    int depth_;
};

// The real calls of a table, for a fake that passes a call through: the table as the first Seams
// object to override it found it, or the table itself before any did.
template <class Calls> const Calls& Original(Calls* table) {
    return seams::Real<Calls>::saved ? seams::Real<Calls>::calls : *table;
}

// Counts the calls of one entry of the table Accessor() gives and makes call number nth (from 1;
// 0 for none) answer failure; every other call reaches the entry as the Seams object found it.
// One armed call per entry at a time:
//   bltest::FailingCall<BLIniOs, &BLIniOsCalls::writeStream>::Arm(seams, 3, -1);
template <auto Accessor, auto Entry,
          class Pointer = std::remove_cvref_t<decltype(Accessor()->*Entry)>>
class FailingCall;

template <auto Accessor, auto Entry, class Result, class... Args>
class FailingCall<Accessor, Entry, Result (*)(Args...)> {
public:
    static void Arm(Seams& seams, int nth, Result failure) {
        seams_ = &seams;
        calls_ = 0;
        nth_ = nth;
        failure_ = failure;
        seams.Override(Accessor(), Entry, Call);
    }
    static int Calls() { return calls_; }

private:
    static Result Call(Args... args) {
        if (++calls_ == nth_) {
            return failure_;
        }
        return (seams_->Original(Accessor()).*Entry)(args...);
    }
    static inline Seams* seams_ = nullptr;
    static inline int calls_ = 0;
    static inline int nth_ = 0;
    static inline Result failure_{};
};

} // namespace bltest

#endif
