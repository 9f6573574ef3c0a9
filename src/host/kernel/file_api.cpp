// The file operations: a table of open files indexed by handle. Handles are
// the smallest free slot, so they stay small non-negative integers.
#include <atomic>
#include <memory>
#include <vector>

#include "buffered_file.h"
#include "file_platform.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "ledger_state.h"

namespace {

using namespace host;

// The host may be called from several threads; one lock keeps the table and
// each file's window consistent. A spin lock, because some toolchains of the
// 32-bit Windows build have no std::mutex, and file calls are short.
class TableLock {
public:
    void lock() {
        // test_and_set returns the previous state, so the loop ends when this thread is the one
        // that set the flag. Acquire pairs with the release in unlock, making the last holder's
        // changes visible. A thread that already holds the lock would spin here forever.
        while (busy_.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { busy_.clear(std::memory_order_release); }
private:
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

// Holds the lock for a scope, so every return path and exception releases it.
class Hold {
public:
    explicit Hold(TableLock &lock) : lock_(lock) { lock_.lock(); }
    ~Hold() { lock_.unlock(); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
private:
    TableLock &lock_;
};

TableLock tableLock;
// Guarded by tableLock. It never shrinks: a closed file leaves a null slot for a later open, and
// the other handles keep their meaning.
std::vector<std::unique_ptr<BufferedFile>> table;

// Call with the lock held; the pointer lasts only until the slot is reset. Null for handles out of
// range and for closed ones.
BufferedFile *fileFor(int32_t handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= table.size()) return nullptr;
    return table[static_cast<size_t>(handle)].get();
}

constexpr int32_t kKnownFlags = HOST_OPEN_BINARY | HOST_OPEN_READ_WRITE | HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE;

int32_t transfer(int32_t handle, int32_t count, bool isWrite, const void *in, void *out) {
    Hold guard(tableLock);
    BufferedFile *file = fileFor(handle);
    // Bad arguments are refused before the operation is counted. A null buffer is accepted when
    // count is 0.
    if (file == nullptr || count < 0 || (count > 0 && in == nullptr && out == nullptr)) return HOST_FAILED;
    switch (countOperation(HOST_FAULT_FILE)) {
    case Fault::fail: return HOST_FAILED;
    // A short transfer moves half, rounded down: 5 becomes 2, and 1 becomes 0, which returns
    // without touching the file.
    case Fault::fallShort: count /= 2; break;
    case Fault::none: break;
    }
    if (count == 0) return 0;
    return isWrite ? file->write(in, count) : file->read(out, count);
}

}  // namespace

HOST_API int32_t FLT_CALL hostFileOpen(const char *name, int32_t openFlags, int32_t permission) {
    (void)permission;  // created files get ordinary user permissions
    if (name == nullptr || name[0] == '\0' || (openFlags & ~kKnownFlags) != 0) return HOST_FAILED;
    platform::OpenMode mode{(openFlags & HOST_OPEN_READ_WRITE) != 0, (openFlags & HOST_OPEN_CREATE) != 0,
                            (openFlags & HOST_OPEN_TRUNCATE) != 0};
    if (mode.truncate && !mode.readWrite) return HOST_FAILED;
    Hold guard(tableLock);
    // An open cannot be partly done, so a fall-short fault fails it too.
    if (countOperation(HOST_FAULT_FILE) != Fault::none) return HOST_FAILED;
    size_t slot = 0;
    while (slot < table.size() && table[slot] != nullptr) ++slot;
    if (slot > INT32_MAX) return HOST_FAILED;
    platform::NativeFile native{};
    if (!platform::openFile(name, mode, native)) return HOST_FAILED;
    int64_t size = platform::fileSize(native);
    if (size < 0) {
        platform::closeFile(native);
        return HOST_FAILED;
    }
    try {
        auto file = std::make_unique<BufferedFile>(native, mode.readWrite, size);
        if (slot == table.size()) table.emplace_back();
        table[slot] = std::move(file);
    } catch (...) {
        platform::closeFile(native);
        return HOST_FAILED;
    }
    noteFile(+1);
    return static_cast<int32_t>(slot);
}

HOST_API int32_t FLT_CALL hostFileClose(int32_t handle) {
    Hold guard(tableLock);
    BufferedFile *file = fileFor(handle);
    if (file == nullptr) return HOST_FAILED;
    // Closed explicitly so that a failed flush reaches the caller; the destructor would discard
    // that result. The handle is given up even on failure, so closing cannot be retried.
    bool closed = file->close();
    table[static_cast<size_t>(handle)].reset();
    noteFile(-1);
    return closed ? HOST_OK : HOST_FAILED;
}

HOST_API int32_t FLT_CALL hostFileRead(int32_t handle, void *buffer, int32_t count) {
    return transfer(handle, count, false, nullptr, buffer);
}

HOST_API int32_t FLT_CALL hostFileWrite(int32_t handle, const void *buffer, int32_t count) {
    return transfer(handle, count, true, buffer, nullptr);
}

HOST_API int32_t FLT_CALL hostFileSeek(int32_t handle, int32_t offset, int32_t origin) {
    Hold guard(tableLock);
    BufferedFile *file = fileFor(handle);
    if (file == nullptr || (origin != HOST_SEEK_SET && origin != HOST_SEEK_CUR)) return HOST_FAILED;
    if (countOperation(HOST_FAULT_FILE) != Fault::none) return HOST_FAILED;
    // Summed in 64 bits, so the range check sees the true value: position 100 with offset -150
    // gives -50, which is refused and leaves the position as it was. Targets past the end of the
    // file are allowed.
    int64_t target = origin == HOST_SEEK_SET ? offset : file->position() + offset;
    if (target < 0 || target > INT32_MAX) return HOST_FAILED;
    file->setPosition(target);
    return static_cast<int32_t>(target);
}
