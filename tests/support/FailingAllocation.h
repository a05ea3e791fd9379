#pragma once
// Makes one allocation fail: the next one made on a thread of a given name throws
// std::bad_alloc, as when memory runs out. A test executable that links
// test_failing_allocation has the global operator new replaced for that; every
// other allocation is served as usual.

namespace testsupport {

// Arms the failure for the next allocation on a thread named threadName (at most
// 15 characters, the length a thread name keeps).
void FailNextAllocationOn(const char* threadName);
// True once the armed allocation has failed (the failure is then disarmed).
bool AllocationFailed();

} // namespace testsupport
