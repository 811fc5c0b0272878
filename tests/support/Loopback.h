#pragma once
// A listening socket on 127.0.0.1 with a free port, for the raw test servers.

namespace vantrel::test {

// The listening socket (close-on-exec, address reuse); its port goes to `port`. Ends the test
// program when the socket cannot be made: no test could run without it.
int ListenOnLoopback(int& port);

}  // namespace vantrel::test
