// A thread made straight with CreateThread and joined with WaitForSingleObject, for tests that
// count the process's handles around threads. std::thread's runtime keeps thread records, their
// events and, once in a while, a debug-output mutex of its own beyond the join, which a handle
// count would take for a leak.
#ifndef TESTS_SUPPORT_OS_THREAD_H
#define TESTS_SUPPORT_OS_THREAD_H

#include <windows.h>

#include <functional>
#include <utility>

namespace bltest {

class OsThread {
public:
    explicit OsThread(std::function<void()> body) : body_(std::move(body)) {
        handle_ = CreateThread(nullptr, 0, &OsThread::Run, this, 0, nullptr);
    }
    OsThread(const OsThread&) = delete;
    OsThread& operator=(const OsThread&) = delete;
    ~OsThread() { Join(); }

    bool Started() const { return handle_ != nullptr; }

    void Join() {
        if (handle_ != nullptr) {
            WaitForSingleObject(handle_, INFINITE);
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

private:
    static DWORD WINAPI Run(void* self) {
        static_cast<OsThread*>(self)->body_();
        return 0;
    }

    std::function<void()> body_;
    HANDLE handle_ = nullptr;
};

} // namespace bltest

#endif
