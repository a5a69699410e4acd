#pragma once

#include <chrono>
#include <string_view>

// Moves the bytes of one connection both ways between a client and the server it was admitted
// to, through kernel pipes (splice), so that a download is not copied through this process.
// `first` goes to the server before anything else (the request head, already read from the
// client). Both sockets must be non-blocking. Returns when the server has closed its side and
// all it sent reached the client, when the client is gone, or when the client has not taken a
// byte of a pending answer for `writeTimeout`; false if no pipe could be made (nothing was sent).
// The caller closes the sockets.
bool relayConnection(int client, int server, std::string_view first, std::chrono::milliseconds writeTimeout);
