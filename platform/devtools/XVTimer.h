#pragma once
// A stopwatch on the monotonic clock. It starts stopped; start() and stop() add running
// intervals, and the elapsed time can be read at any moment, also while it runs and from
// other threads than the one that starts and stops it.

#include <chrono>
#include <mutex>

namespace Velmora::Oravex::Foundation {

class XVTimer {
public:
    XVTimer() = default;
    XVTimer(const XVTimer& other);
    XVTimer& operator=(const XVTimer& other);
    ~XVTimer() = default;

    // Sets the elapsed time to the given seconds; a running timer keeps running from there.
    void reset(double elapsedSeconds = 0.0);
    void start();
    void stop();
    bool isRunning() const;

    double getElapsedTimeInSec() const;
    double getElapsedTimeInMilliSec() const;

private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex mMutex;
    bool mRunning = false;
    Clock::time_point mStartedAt{};
    Clock::duration mAccumulated{};
};

} // namespace Velmora::Oravex::Foundation
