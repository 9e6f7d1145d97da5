// SPDX-License-Identifier: MIT
// Whole-stream standard I/O for the filters: read to the end, write all.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Reads file descriptor `fd` to its end. An interrupted read is retried; any
// other read error ends the input, and what was read so far is returned.
std::string readAll(int fd);

// Writes every byte of `data` to `fd`, looping over short writes and retrying
// interrupted ones. Returns false when a write fails; the caller may ignore it.
bool writeAll(int fd, std::string_view data);

}  // namespace platform
