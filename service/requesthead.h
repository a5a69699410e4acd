#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How much of a request head (request line and header lines) a client may send, and how slowly.
struct RequestHeadLimits
{
    std::size_t maxBytes = 32 * 1024;
    std::size_t maxLines = 100; // the request line included
    std::chrono::milliseconds deadline {10000};
};

enum class RequestHead { Complete, Incomplete, TooLarge };

// What the bytes received so far on a connection make of its request head. The head ends at the
// first empty line; what follows (a body, a next request) is not looked at.
RequestHead checkRequestHead(std::string_view received, const RequestHeadLimits& limits);

struct RequestLine
{
    std::string method;
    std::string target;
};

// The method and target of a request line that arrived whole, for the log of a refused request.
std::optional<RequestLine> requestLineOf(std::string_view received);
