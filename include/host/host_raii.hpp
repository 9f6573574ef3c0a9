// Small owners for C++ hosts (psdtool, tests): a bitmap record whose storage
// is freed with it, and a file handle closed with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "host_kernel.h"
#include "host_list.h"

namespace host {

// A HostBitmap record that frees its storage when it goes. Starts cleared.
class OwnedBitmap {
public:
    OwnedBitmap() { std::memset(&record_, 0, sizeof record_); }
    ~OwnedBitmap() { hostBitmapFree(&record_); }
    OwnedBitmap(OwnedBitmap &&other) noexcept : OwnedBitmap() { std::swap(record_, other.record_); }
    OwnedBitmap &operator=(OwnedBitmap &&other) noexcept {
        if (this != &other) {
            reset();
            std::swap(record_, other.record_);
        }
        return *this;
    }
    OwnedBitmap(const OwnedBitmap &) = delete;
    OwnedBitmap &operator=(const OwnedBitmap &) = delete;

    // hostBitmapInit then hostBitmapAllocate; the previous storage is freed first.
    int32_t create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t memoryKind = 1) {
        reset();
        int32_t status = hostBitmapInit(&record_, width, height, bitsPerPixel);
        return status == HOST_OK ? hostBitmapAllocate(&record_, memoryKind) : status;
    }
    void reset() {
        hostBitmapFree(&record_);
        std::memset(&record_, 0, sizeof record_);
    }
    // Takes over a record (and its storage); the previous storage is freed first.
    void adopt(const HostBitmap &record) {
        reset();
        record_ = record;
    }
    // Gives the record (and its storage) away; this owner is left cleared.
    HostBitmap release() {
        HostBitmap out = record_;
        std::memset(&record_, 0, sizeof record_);
        return out;
    }

    HostBitmap *get() { return &record_; }
    const HostBitmap *get() const { return &record_; }
    HostBitmap *operator->() { return &record_; }
    const HostBitmap *operator->() const { return &record_; }
    HostBitmap &operator*() { return record_; }

private:
    HostBitmap record_;
};

// A host file handle, closed when it goes (the close result is then lost:
// call close() to see it).
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int32_t handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(FileHandle &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    FileHandle &operator=(FileHandle &&other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    static FileHandle open(const char *name, int32_t flags, int32_t permission) {
        return FileHandle(hostFileOpen(name, flags, permission));
    }
    bool valid() const { return handle_ >= 0; }
    int32_t get() const { return handle_; }
    // HOST_OK, or the failed close's result; HOST_OK when nothing was open.
    int32_t close() {
        if (handle_ < 0) return HOST_OK;
        return hostFileClose(std::exchange(handle_, -1));
    }
    int32_t release() { return std::exchange(handle_, -1); }

private:
    int32_t handle_ = -1;
};

// A bitmap list destroyed (with its items' storage) when it goes.
class OwnedList {
public:
    OwnedList() : list_(hostListCreate()) {}
    ~OwnedList() { hostListDestroy(list_); }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;

    HostBitmapList get() const { return list_; }
    // The list takes the bitmap's record and storage; on failure the bitmap
    // keeps them.
    int32_t append(OwnedBitmap &bitmap) {
        HostBitmap record = bitmap.release();
        int32_t status = hostListAppend(list_, &record);
        if (status != HOST_OK) bitmap.adopt(record);
        return status;
    }

private:
    HostBitmapList list_;
};

}  // namespace host
