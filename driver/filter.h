// SPDX-License-Identifier: MIT
// The whole filter as the handler runs it: Markdown in, the sanitized HTML
// fragment out (without the handler's final newline). The one place where
// the Markdown engine and the sanitizer meet.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace driver {

std::string filter(std::string_view markdown);
// The same output handed to `write` in pieces as the sanitizer makes it.
void filterTo(std::string_view markdown, const std::function<void(std::string_view)>& write);
// The same, taking the Markdown over: its memory goes back to the heap as
// soon as the engine is done with it, for the sanitizer's buffers to use.
void filterTo(std::string&& markdown, const std::function<void(std::string_view)>& write);

}  // namespace driver
