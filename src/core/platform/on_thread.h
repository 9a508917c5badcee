#pragma once
// Work for a thread of its own, when one can be had; otherwise it runs where
// its result is first asked for, so a machine out of threads is slower, not
// broken.

#include <future>
#include <system_error>

template <typename Work>
auto onThread(Work work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}
