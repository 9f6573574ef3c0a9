// Binary stdio streams: a named file, or standard input/output for "-".
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace psdtool {

// How messages name a file argument: "-" is standard input.
inline std::string displayNameOf(const std::string &name) { return name == "-" ? "standard input" : name; }

class FileStream {
public:
    enum class Mode { Read, Write };
    // Opens `name` ("-" is stdin or stdout, switched to binary). Throws ToolError
    // naming `displayName` when it cannot be opened.
    FileStream(const std::string &name, Mode mode, const std::string &displayName);
    // Takes over `file`, opened for writing elsewhere (see ReplacingFile::takeStream).
    FileStream(std::FILE *file, const std::string &displayName);
    ~FileStream();
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    std::FILE *get() const { return file_; }
    const std::string &displayName() const { return displayName_; }
    // Flushes and closes, throwing ToolError when buffered data cannot be written.
    void close();

    void read(void *buffer, size_t count);         // throws on a short read
    size_t readSome(void *buffer, size_t count);   // fewer at the end of the stream
    void write(const void *buffer, size_t count);  // throws on a short write
    int getc();                                     // EOF at the end

private:
    void useLargeBuffer();
    std::unique_ptr<char[]> buffer_;  // stdio's buffer for a named file, left uninitialised; outlives file_
    std::FILE *file_ = nullptr;
    bool standard_ = false;
    std::string displayName_;
};

}  // namespace psdtool
