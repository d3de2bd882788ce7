// A playback thread ticks the engine under the controller's lock while the GUI thread changes
// the window, the DirectX setting and the canvas, deletes canvases and opens and closes media.
// Run under the address and thread sanitizers: any use after free or race is a report.

#include "player/engine/CPlayerEngine.h"
#include "player/media/CAudioStreamIf.h"
#include "player/media/CSpinLock.h"
#include "player/ui/CCanvas.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/player/engine/PacedAudioStream.h"
#include "tests/player/engine/ProgramServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Stresses the player engine from two threads. A playback thread ticks about once a millisecond
// under a shared spin lock, while the main thread runs 1000 seeded random actions, nearly all
// under that same lock. The atomic playing flag decides whether the playback thread ticks at all:
// it is set after play and cleared on stop, on close or when a tick returns false. Canvases are
// made with a null parent and a given client size, and the one in use can be replaced at any
// moment. The test passes when the sanitizers stay silent and more than 100 ticks ran.
std::unique_ptr<CCanvas> newCanvas(int w, int h)
{
    auto c = std::make_unique<CCanvas>(nullptr);
    c->setClientSize(w, h);
    return c;
}

TEST(EngineThreads, TickingWhileTheGuiThreadChangesEverything)
{
    CPlayerEngine::Services services = enginetest::programServices();
    // Gives the engine the clock-paced test device, so audio callbacks run on a thread of their
    // own during the test.
    services.audioStreams = [] { return std::make_unique<enginetest::PacedAudioStream>(); };
    auto engine = std::make_unique<CPlayerEngine>(std::move(services));
    CSpinLock lock;
    std::atomic<bool> quit{false};
    std::atomic<bool> playing{false};
    std::atomic<int> ticks{0};

    const std::string files[] = {fixtures::media("mp4v_aac.mp4"), fixtures::media("video_only.mp4"),
                                 fixtures::media("audio_only.mp4"), fixtures::media("h263_amrnb.3gp")};
    auto canvas = newCanvas(320, 240);
    {
        // The first file is opened and playing before the playback thread exists, so its first
        // tick finds a started engine.
        std::lock_guard<CSpinLock> g(lock);
        engine->setWindow(canvas.get(), 0, 0, 320, 240);
        ASSERT_TRUE(engine->openFile(files[0].c_str()));
        engine->play();
        playing = true;
    }

    std::thread playback([&] {
        while (!quit.load()) {
            if (playing.load()) {
                std::lock_guard<CSpinLock> g(lock);
                // A false tick stops ticking until the GUI thread sets playing again, by opening,
                // playing or stepping into case 4 or 7.
                if (!engine->tick())
                    playing = false;
                ++ticks;
            }
            // Sleeping outside the lock gives the GUI thread its chance to take it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // A fixed seed replays the same sequence of actions on every run.
    std::mt19937 rnd(17);
    for (int round = 0; round < 1000; ++round) {
        // Ten equally likely actions, with window changes taking two of them.
        const int what = static_cast<int>(rnd() % 10);
        switch (what) {
        case 0:
        case 1: {
            std::lock_guard<CSpinLock> g(lock);
            // Offsets run from 0 to 39, widths from -50 to 349 and heights from -50 to 249, so
            // zero and negative sizes reach the engine; rnd() % 400 == 10 gives a width of -40.
            engine->setWindow(canvas.get(), static_cast<int>(rnd() % 40), static_cast<int>(rnd() % 40),
                              static_cast<int>(rnd() % 400) - 50, static_cast<int>(rnd() % 300) - 50);
            engine->present();
            break;
        }
        case 2: {
            std::lock_guard<CSpinLock> g(lock);
            engine->setDirectX(static_cast<int>(rnd() % 2));
            break;
        }
        case 3: {
            // The fullscreen switch: the old canvas goes first, outside the lock, while the
            // playback thread may be presenting; the engine hears of the new one afterwards.
            canvas.reset();
            // For up to 3 ms the engine still holds the deleted canvas.
            std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 3000));
            canvas = newCanvas(160 + static_cast<int>(rnd() % 400), 120 + static_cast<int>(rnd() % 300));
            std::lock_guard<CSpinLock> g(lock);
            int w = 0, h = 0;
            canvas->getClientSize(w, h);
            engine->setWindow(canvas.get(), 0, 0, w, h);
            engine->present();
            break;
        }
        case 4: {
            std::lock_guard<CSpinLock> g(lock);
            engine->openFile(files[rnd() % 4].c_str());
            engine->play();
            playing = true;
            break;
        }
        case 5: {
            std::lock_guard<CSpinLock> g(lock);
            if (rnd() % 2) {
                engine->close();
                playing = false;
            } else {
                engine->stop();
                playing = false;
            }
            break;
        }
        case 6: {
            std::lock_guard<CSpinLock> g(lock);
            // The source is null when nothing is open; taking the max with 1 keeps the modulo off
            // zero, so a zero duration seeks to 0.
            if (CMediaSource* s = engine->getSource())
                engine->seek(static_cast<int>(rnd() % static_cast<unsigned>(std::max(s->duration, 1))));
            break;
        }
        case 7: {
            std::lock_guard<CSpinLock> g(lock);
            engine->play();
            playing = true;
            break;
        }
        case 8: {
            std::lock_guard<CSpinLock> g(lock);
            engine->setPostFilter(static_cast<int>(rnd() % 5));
            engine->stepForward();
            break;
        }
        default: {
            std::lock_guard<CSpinLock> g(lock);
            engine->repeat = static_cast<int>(rnd() % 2);
            engine->rewind();
            break;
        }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 2000));
    }
    // Joining before resetting the engine means no tick can run on a destroyed engine.
    quit = true;
    playback.join();
    engine.reset();
    canvas.reset();
    // Ticks count only while playing is set, so most rounds must leave something playing.
    EXPECT_GT(ticks.load(), 100);
}

} // namespace
