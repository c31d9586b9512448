// Starting a thread can fail: a 32-bit process may lack the address space for one more stack, and
// std::thread then throws, which left alone ends the program. Work spread over helper threads goes
// on with those that did start, however few. Header only: the publisher's native tool builds the
// block search too.
#pragma once
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Tests make starts fail through this: when set and it returns true, the start fails as if the
// system had refused the thread. Set it while no other thread starts one.
typedef bool (*ThreadStartRefusal)();
inline ThreadStartRefusal g_threadStartRefusal = nullptr;

// std::thread(args...), failing as std::thread does: with std::system_error.
template <typename... Args>
std::thread NewThread(Args&&... args) {
    if (g_threadStartRefusal && g_threadStartRefusal())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::forward<Args>(args)...);
}

// Starts NewThread(args...) at the end of threads; false when it could not be started.
template <typename... Args>
bool TryStartThread(std::vector<std::thread>& threads, Args&&... args) {
    try {
        threads.reserve(threads.size() + 1);  // a started thread must not be dropped for want of a slot
        threads.push_back(NewThread(std::forward<Args>(args)...));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
