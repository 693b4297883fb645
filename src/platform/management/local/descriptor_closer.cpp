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
    Closer() : thread_([this] { run(); }) {}

    void add(Closing closing) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(closing));
        }
        ready_.notify_one();
    }

private:
    [[noreturn]] void run() {
        std::vector<Closing> taken;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                taken.swap(queue_);
            }
            for (const Closing& closing : taken)
                ::close(closing.fd);
            taken.clear();  // the holds go after their descriptors
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Closing> queue_;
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
