/*
 * Walks the raw SMBIOS table structure by structure and turns the memory devices in it into
 * MemoryDevice values. parseMemoryDevices finds where each structure and its strings end, and
 * Structure gives checked access to the two parts. Structure only views the caller's bytes, while
 * the strings in the results are copies. Tables of older standards have shorter structures, so
 * has() must confirm a field before byte(), word() or dword() reads it.
 */
#include "platform/management/local/smbios.h"

namespace zarvik::wmi {
namespace {

constexpr quint8 memoryDeviceType = 17;
constexpr quint8 endOfTableType = 127;
constexpr quint16 unknownWord = 0xFFFF;

// One structure: its formatted area and the strings after it.
class Structure {
public:
    Structure(QByteArrayView formatted, QByteArrayView strings)
        : formatted_(formatted), strings_(strings) {}

    quint8 type() const { return byte(0); }

    // Offsets count from the start of the structure, its 4-byte header included, as the SMBIOS
    // tables give them.
    bool has(qsizetype offset, qsizetype size) const { return offset + size <= formatted_.size(); }
    quint8 byte(qsizetype offset) const { return quint8(formatted_[offset]); }
    // The table is little-endian: the bytes 00 40 make 0x4000. Reading byte by byte also works at
    // odd addresses.
    quint16 word(qsizetype offset) const { return quint16(byte(offset) | byte(offset + 1) << 8); }
    quint32 dword(qsizetype offset) const {
        return quint32(word(offset)) | quint32(word(offset + 2)) << 16;
    }

    // String number n (1-based) of the string set; nothing for 0, a missing or an empty one.
    std::optional<QString> string(qsizetype offset) const {
        if (!has(offset, 1) || byte(offset) == 0)
            return std::nullopt;
        int number = byte(offset);
        QByteArrayView rest = strings_;
        while (!rest.isEmpty()) {
            const qsizetype end = rest.indexOf('\0');
            const QByteArrayView text = end < 0 ? rest : rest.first(end);
            if (text.isEmpty())
                return std::nullopt;  // the set's closing NUL
            // For number 2 in "A", "B" the first pass lowers it to 1 and moves on, and the second
            // reaches 0 and returns "B".
            if (--number == 0)
                return QString::fromLatin1(text);
            rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        }
        return std::nullopt;
    }

private:
    QByteArrayView formatted_;
    QByteArrayView strings_;
};

std::optional<quint64> capacityOf(const Structure& s) {
    if (!s.has(0x0C, 2))
        return std::nullopt;
    const quint16 size = s.word(0x0C);
    // Must come before the test of bit 15, which 0xFFFF also has set; it would otherwise count as
    // 32767 KiB.
    if (size == unknownWord)
        return std::nullopt;
    // 0x7FFF sends the reader to the 32-bit size in MiB, whose top bit is reserved: 0x00010000
    // there is 64 GiB. A structure too short for that field falls through to 32767 MiB.
    if (size == 0x7FFF && s.has(0x1C, 4))
        return quint64(s.dword(0x1C) & 0x7FFFFFFF) << 20;
    // Bit 15 switches the unit from MiB to KiB: 0x8200 is 512 KiB, whereas 0x4000 is 16384 MiB.
    if (size & 0x8000)
        return quint64(size & 0x7FFF) << 10;
    return quint64(size) << 20;
}

std::optional<quint64> speedOf(const Structure& s) {
    if (!s.has(0x15, 2))
        return std::nullopt;
    quint64 speed = s.word(0x15);
    // 0xFFFF refers to the wider field; where the structure lacks it, the value stays 0xFFFF and
    // is dropped below as unknown.
    if (speed == unknownWord && s.has(0x54, 4))
        speed = s.dword(0x54);
    if (speed == 0 || speed == unknownWord)
        return std::nullopt;
    return speed;
}

MemoryDevice deviceOf(const Structure& s) {
    MemoryDevice device;
    device.capacity = capacityOf(s);
    device.speed = speedOf(s);
    if (s.has(0x08, 2) && s.word(0x08) != unknownWord)
        device.totalWidth = s.word(0x08);
    if (s.has(0x12, 1) && s.byte(0x12) > 2)  // 1 other, 2 unknown
        device.memoryType = s.byte(0x12);
    device.manufacturer = s.string(0x17);
    device.serialNumber = s.string(0x18);
    return device;
}

// An empty socket has size 0.
bool isInstalled(const Structure& s) {
    // A structure too short to hold a size counts as installed, with its capacity unset.
    return !s.has(0x0C, 2) || s.word(0x0C) != 0;
}

}  // namespace

std::optional<std::vector<MemoryDevice>> parseMemoryDevices(QByteArrayView table) {
    std::vector<MemoryDevice> devices;
    qsizetype offset = 0;
    while (table.size() - offset >= 4) {
        const qsizetype length = quint8(table[offset + 1]);
        // Both bounds are needed before slicing: the length includes the header, so less than 4 is
        // malformed, and more than what is left would run past the table.
        if (length < 4 || length > table.size() - offset)
            return std::nullopt;
        const qsizetype stringsStart = offset + length;
        // The string set ends with two NULs; with no strings it is those two bytes alone.
        const qsizetype end = table.indexOf(QByteArrayView("\0\0", 2), stringsStart);
        if (end < 0)
            return std::nullopt;
        const Structure structure(table.sliced(offset, length),
                                  table.sliced(stringsStart, end + 2 - stringsStart));
        if (structure.type() == endOfTableType)
            break;
        if (structure.type() == memoryDeviceType && isInstalled(structure))
            devices.push_back(deviceOf(structure));
        // A structure of 40 bytes at offset 0 without strings has its NULs at 40 and 41, so the
        // next one starts at 42.
        offset = end + 2;
    }
    return devices;
}

}  // namespace zarvik::wmi
