/*
 * Measures time as a stored sum plus, while running, the span since the last start. stop() folds
 * that span into the sum, so reset(5), start() and a stop() two seconds later give 7 s. Each
 * operation on the state holds the timer's mutex.
 */
#include "platform/devtools/XVTimer.h"

#include <cmath>

namespace Velmora::Oravex::Foundation {

XVTimer::XVTimer(const XVTimer& other)
{
    std::lock_guard<std::mutex> lock(other.mMutex);
    mRunning = other.mRunning;
    mStartedAt = other.mStartedAt;
    mAccumulated = other.mAccumulated;
}

XVTimer& XVTimer::operator=(const XVTimer& other)
{
    if (this != &other) {
        // scoped_lock takes both mutexes without deadlock, even if another thread assigns the
        // other way round; the self check above keeps it from locking one mutex twice.
        std::scoped_lock lock(mMutex, other.mMutex);
        mRunning = other.mRunning;
        mStartedAt = other.mStartedAt;
        mAccumulated = other.mAccumulated;
    }
    return *this;
}

void XVTimer::reset(double elapsedSeconds)
{
    // The clock counts in 64-bit ticks; anything beyond a century is not a real duration.
    constexpr double kLongest = 100.0 * 365.25 * 24 * 3600;
    // NaN, both infinities and negative values become 0; only finite values reach the cap below.
    if (!std::isfinite(elapsedSeconds) || elapsedSeconds < 0.0)
        elapsedSeconds = 0.0;
    if (elapsedSeconds > kLongest)
        elapsedSeconds = kLongest;
    std::lock_guard<std::mutex> lock(mMutex);
    mAccumulated = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(elapsedSeconds));
    // Time run before the reset must not count, so a running timer begins a new interval here.
    if (mRunning)
        mStartedAt = Clock::now();
}

void XVTimer::start()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mRunning) {
        mRunning = true;
        mStartedAt = Clock::now();
    }
}

void XVTimer::stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mRunning) {
        mAccumulated += Clock::now() - mStartedAt;
        mRunning = false;
    }
}

bool XVTimer::isRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

double XVTimer::getElapsedTimeInSec() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    Clock::duration total = mAccumulated;
    if (mRunning)
        total += Clock::now() - mStartedAt;
    return std::chrono::duration<double>(total).count();
}

double XVTimer::getElapsedTimeInMilliSec() const { return getElapsedTimeInSec() * 1000.0; }

} // namespace Velmora::Oravex::Foundation
