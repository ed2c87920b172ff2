// Tests of what file permissions refuse, run where they mean something. Root passes every
// permission check, and CI runs as root: there such a test runs again, in a child process, as the
// unprivileged user nobody (65534), and its result is this test's.
#pragma once

#include <initializer_list>
#include <string>

namespace bbtest {

// In a root process: runs the current test again as nobody, with setpriv, and fails this test when
// the child's run fails; returns true, and the caller returns at once. In any other process returns
// false, and the caller goes on with the test itself. The test binary and the `programs` the test
// starts are copied into a world-readable temporary folder when nobody cannot reach them where they
// are (a checkout under a home only root enters); the child finds them through ReachablePath.
bool RanAsUnprivilegedUser(std::initializer_list<std::string> programs = {});

// The path under which this process reaches `program`: the copy made for the child, if there is
// one, else the program itself.
std::string ReachablePath(const std::string& program);

}  // namespace bbtest
