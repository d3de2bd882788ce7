// The playback thread under ThreadSanitizer: starting and stopping, opening and closing while
// it ticks, a stop requested before the loop has begun, and teardown with the thread running.
#include "AppTestHelpers.h"

#include "player/app/CPlayerCtrl.h"
#include "player/app/PlayerShell.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CAudioStreamIf.h"
#include "player/media/CSpinLock.h"
#include "player/ui/CCanvas.h"
#include "tests/player/engine/ProgramServices.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// A machine without a sound device, as the sound library reports it.
class NoDeviceStream : public CAudioStreamIf {
public:
    int initialize() override { return paNoError; }
    void terminate() override {}
    bool getDefaultOutputInfo(DeviceInfo&) override { return false; }
    int openStream(double, int, PaSampleFormat, unsigned long, double, PaStreamCallback*, void*) override
    {
        return paInvalidDevice;
    }
    int startStream() override { return paInvalidDevice; }
    int isStreamActive() override { return 0; }
    int abortStream() override { return paNoError; }
    int closeStream() override { return paNoError; }
    double outputLatency() override { return -1.0; }
};

std::unique_ptr<CPlayerCtrl> makeController()
{
    auto* canvas = new CCanvas(nullptr);
    canvas->setClientSize(400, 300);
    CPlayerEngine::Services services = enginetest::programServices();
    services.audioStreams = [] { return std::unique_ptr<CAudioStreamIf>(new NoDeviceStream); };
    auto ctrl = std::make_unique<CPlayerCtrl>(canvas, new CPlayerEngine(services));
    ctrl->setSkin(loadPlayerSkin());
    ctrl->layout();
    return ctrl;
}

TEST(PlaybackThread, StartAndStopAThousandTimes)
{
    auto ctrl = makeController();
    for (int i = 0; i < 1000; ++i) {
        ctrl->start();
        // Every second round stops before the loop can have begun: the request must hold,
        // or stop() would wait for ever.
        if (i % 2)
            std::this_thread::yield();
        ctrl->stop();
        ASSERT_EQ(ctrl->threadState(), CPlayerCtrl::Finished) << i;
    }
}

TEST(PlaybackThread, OpenAndCloseAThousandTimesWhileTicking)
{
    auto ctrl = makeController();
    ctrl->start();
    const std::string file = apptest::media("mp4v_aac.mp4");
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ctrl->openFile(file.c_str()), 1) << i;
        if (i % 3 == 0)
            ctrl->onMouse(0, 0, 0);
        std::lock_guard<CSpinLock> g(ctrl->lock());
        ctrl->engine()->close();
    }
    ctrl->stop();
}

TEST(PlaybackThread, DestroyedWhilePlaying)
{
    for (int i = 0; i < 20; ++i) {
        auto ctrl = makeController();
        ASSERT_EQ(ctrl->openFile(apptest::media("mp4v_aac.mp4").c_str()), 1);
        ctrl->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
        ctrl.reset();   // joins before the engine and canvases go
    }
}

} // namespace
