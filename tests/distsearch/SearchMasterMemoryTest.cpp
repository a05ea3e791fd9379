// Memory running out on the master's own thread ends that thread and reaches the
// program the way memory running out on any job thread does: through its loop.
#include "platform/base/OwnerLoop.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(SearchMasterMemory, MemoryRunningOutOnTheMastersThreadReachesTheProgramsLoop) {
    testsupport::StartEngineOnce<struct SearchMasterMemoryTag>(16);
    platform::ManualLoop loop;
    platform::SetOwnerLoop(&loop);
    {
        CSearchMaster master;
        ASSERT_EQ(master.Start(nullptr, 1, 0), 1);
        ReleaseLocalCache(); // answered by the master: it waits for the next request now
        testsupport::FailNextAllocationOn("SearchMaster");
        CReversiEngine engine;
        engine.SetStartPosition();
        engine.Configure(0, 0, EngineSettings{{4, 0, 0, 100, 0, 0, 0, 0, 0, 30, 64, 64}});
        ASSERT_TRUE(engine.PostSearchRequest(SEARCH_MOVE_VALUES, 7, nullptr, 0, 1, 0, nullptr));
        ASSERT_TRUE(netwait::WaitUntil([&] { return loop.PendingCalls() > 0; }));
        EXPECT_TRUE(testsupport::AllocationFailed());
        int outOfMemory = 0;
        try {
            loop.RunUntilIdle();
        } catch (const std::bad_alloc&) {
            ++outOfMemory;
        }
        EXPECT_EQ(outOfMemory, 1) << "handed on once, as memory running out";
        EXPECT_EQ(loop.PendingCalls(), 0);
        master.Stop(); // the ended thread is collected
    }
    platform::SetOwnerLoop(nullptr);
}

} // namespace
