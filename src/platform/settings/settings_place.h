#pragma once

// Where a settings file really is, found without letting anyone redirect what is read or
// written: the path is walked one name at a time from "/" through descriptors that follow no
// link by themselves, so every symbolic link on the way is seen, read and judged before it is
// followed. What is read, set aside or written afterwards goes through the descriptor of the
// folder found, so a link put in place after the walk changes nothing.
//
// Only a regular file is used: a link that leads to anything else (a device, a FIFO, a folder, a
// socket), to nothing or back to itself is refused. A process running as root follows no link
// that another user owns (or that lies in another user's folder) to anything that user does not
// own, and takes commands only from a file that no one but root can change.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace zarvik::settings {

// An open descriptor, closed with the object.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// Why a path was not used.
enum class Refusal : std::uint8_t {
    None,
    Unreachable,     // a folder on the way is missing (and was not to be made) or cannot be made
    Dangling,        // a link to nothing
    Loop,            // links that lead back to themselves
    NotRegular,      // a link to a device, FIFO, folder or socket
    OtherUsersLink,  // as root: a link of one user to what that user does not own
};

struct Place {
    Refusal refusal = Refusal::None;
    QString refusalDetail;  // for OtherUsersLink: the link and whose it is
    Descriptor folder;      // the folder that holds, or is to hold, the file
    QByteArray name;        // the file's name in folder
    QString path;           // the file's path, for messages
    bool exists = false;    // something stands at name
    bool viaLink = false;   // the file was reached through a link of its own
    struct stat info = {};  // of what stands at name, when it exists
    // Empty when a command may be taken from the file; else why not.
    QString commandDistrust;
};

// Walks to the file at path (absolute). With makeFolders, missing folders on the way are made.
Place locate(const QString& path, bool makeFolders);

// Opens what stands at place for reading, when it is the regular file that locate saw.
Descriptor openForReading(const Place& place);

}  // namespace zarvik::settings
