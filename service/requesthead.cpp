#include "requesthead.h"

#include <algorithm>

RequestHead checkRequestHead(std::string_view received, const RequestHeadLimits& limits)
{
    const std::size_t end = received.find("\r\n\r\n");
    // The head with the line break of its last line, without the empty line that ends it.
    const std::string_view head = end == std::string_view::npos ? received : received.substr(0, end + 2);
    // Bare line feeds count too: the server skips such lines, but each one still costs it a read.
    const auto lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
    if (head.size() > limits.maxBytes || lines > limits.maxLines)
        return RequestHead::TooLarge;
    return end == std::string_view::npos ? RequestHead::Incomplete : RequestHead::Complete;
}

std::optional<RequestLine> requestLineOf(std::string_view received)
{
    const std::size_t end = received.find("\r\n");
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = received.substr(0, end);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0)
        return std::nullopt;
    std::string_view target = line.substr(space + 1);
    target = target.substr(0, target.find(' '));
    if (target.empty())
        return std::nullopt;
    return RequestLine {std::string(line.substr(0, space)), std::string(target)};
}
