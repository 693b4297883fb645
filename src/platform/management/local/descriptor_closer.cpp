#include "platform/management/local/descriptor_closer.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zarvik::wmi {
namespace {

struct Closing {
    int fd;
    std::shared_ptr<const DescriptorRoom> room;
};

class Closer {
public:
    // Returns once the thread runs: until then what it was started with is held by nothing a
    // leak checker at the program's end would find, were the program to end that early.
    Closer() : thread_([this] { run(); }) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }

    void add(Closing closing) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(closing));
        }
        ready_.notify_one();
    }

private:
    [[noreturn]] void run() {
        {
            const std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                taken_.swap(queue_);
            }
            for (const Closing& closing : taken_)
                ::close(closing.fd);
            taken_.clear();  // the holds go after their descriptors
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Closing> queue_;
    // Those being closed: a member, not the thread's own, so that a leak checker that cannot
    // stop the thread at the program's end (the first process of a PID namespace cannot be
    // traced from within it) still finds them held.
    std::vector<Closing> taken_;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace

void closeSoon(int fd, std::shared_ptr<const DescriptorRoom> room) {
    if (fd < 0)
        return;
    // Never destroyed: its thread waits for work until the program ends, and no descriptor
    // handed to it after the statics have gone finds it gone. Whatever is still queued then
    // the kernel closes with the program.
    static Closer* const closer = new Closer;
    closer->add(Closing{fd, std::move(room)});
}

}  // namespace zarvik::wmi
