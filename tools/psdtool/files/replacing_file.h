// Output that appears under its name only when complete. A regular file (or a
// name not taken yet) is replaced: work goes to a temporary file made
// exclusively beside it and written through the descriptor that made it,
// which commit() renames over it, keeping the old file's permission bits;
// until then the target is untouched, and an uncommitted temporary is
// removed, on a signal too. What else may be at the name follows OutputName:
// for a typed name a link is followed (its target replaced, the link kept) and
// a device, FIFO or socket written in place.
//
// A writer that opens its file by name itself (the filter's save, through the
// host's file layer) gets a name inside a private folder made beside the
// target instead, so that no one else can plant a link or FIFO under it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "files/output_target.h"
#include "files/temporary_beside.h"

namespace psdtool {

class ReplacingFile {
public:
    enum class Writer {
        Stream,  // written through takeStream
        ByName,  // written by whoever opens temporaryName
    };
    explicit ReplacingFile(const std::string &target, OutputName kind = OutputName::Typed,
                           Writer writer = Writer::Stream);
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool inPlace() const { return target_.inPlace; }
    // Writer::Stream: the stream to write (once; the caller closes it): the
    // temporary as made, or the device or FIFO, opened now. Throws ToolError.
    std::FILE *takeStream();
    // Writer::ByName: the name to write to: inside the private folder, or the
    // target itself in place.
    std::string temporaryName() const;
    // Renames the temporary over the target; throws ToolError when that fails.
    void commit();

private:
    std::string displayName_;
    OutputTarget target_;
    std::optional<TemporaryBeside> temporary_;  // none in place
};

}  // namespace psdtool
