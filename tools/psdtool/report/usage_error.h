// A command line that parsed but asks for something the command cannot do
// (options that exclude each other, a layer that needs an explicit
// composite): reported on one line, exit code 2.
#pragma once

#include <stdexcept>

namespace psdtool {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace psdtool
