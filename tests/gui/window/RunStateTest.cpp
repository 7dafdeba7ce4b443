// The state a run's worker shares with the window: a window that goes during
// a run stops the worker and waits for it, and the records reach the results
// window once, packed.

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "RunState.h"

namespace salvora {

TEST(RunStateTest, StopAndWaitCancelsTheWorkerAndReturnsOnlyOnceItLetGo)
{
    for (const bool viaDestructor : {false, true}) {
        auto run = std::make_unique<RunState>();
        run->Clear();
        run->Started();
        std::atomic<bool> letGo{false};
        RunState* const state = run.get();  // the worker's plain pointer, as the window's is
        std::thread worker([state, &letGo] {
            ImageRecord record;
            record.number = 1;
            record.name = "/out/pic00001.jpg";
            record.fate = ImageFate::Kept;
            do {
                state->SetPosition(4096, 8192);
                state->AddRecord(record);
                std::this_thread::yield();
            } while (!state->IsCancelRequested());
            state->End(true, "");
            state->SetStatus("Extraction cancelled.", 100);
            letGo = true;
            state->Finished();
        });
        if (viaDestructor) {
            run.reset();
            EXPECT_TRUE(letGo) << "the state went while its worker still ran";
        } else {
            run->StopAndWait();
            EXPECT_TRUE(letGo);
            EXPECT_FALSE(run->IsRunning());
            EXPECT_TRUE(run->ReadEnding().cancelled);
            EXPECT_EQ(run->TakeStatusText(), "Extraction cancelled.");
            EXPECT_FALSE(run->HasStatusText());
            const ResultStore records = run->TakeRecords();
            ASSERT_GT(records.Items(), 0u);
            EXPECT_EQ(records.Name(0), "/out/pic00001.jpg");
            EXPECT_EQ(run->TakeRecords().Judged(), 0u) << "the records are handed over once";
        }
        worker.join();
    }
}

}  // namespace salvora
