// The motor fail-safe: stops every motor once when the program ends, by SIGINT, SIGTERM or a normal
// exit, and then lets a termination signal end the process as it would have ended without it.
//
// This unit is compiled into each extension module that carries the motor code (hal, drive,
// tavrolo) and never into a shared library, so each of them gets its own instance, started by the
// static initialisation of that module's library, with its own handler, flag and watchdog thread.
// Everything here has internal linkage for that reason. What they share lives in kelm_core: the
// mock platform, whose motor commands the first final stop latches for the whole process.
//
// The stop at exit needs the mock platform and the logger. Neither is destroyed at exit (the platform
// is never destroyed, the logger stays valid during exit), so the stop may run in any order against
// the other exit handlers.
//
// Signals belong to the program's threads: the watchdog keeps SIGINT and SIGTERM blocked from its
// start, so the kernel never hands it a process-directed one, and a handler that the program
// installed later runs where the program expects it (in Python, on the main thread, which it wakes).

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "libkelm-hal/src/Motor.hpp"

namespace {

using libkelm::hal::motor::Motor;

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only store lock-free atomics");

constexpr std::array<int, 2> kTerminationSignals{SIGINT, SIGTERM};
constexpr timespec kPollInterval{0, 5'000'000};
// How long the stop line may take to reach stderr before the signal ends the process anyway: ample
// for a slow reader or a watchdog that waits for a CPU, and still well under a second for a stderr
// pipe that nobody reads any more.
constexpr timespec kStopLineDeadline{0, 250'000'000};

// The last termination signal received, 0 while none has been. Written only by the handler, or by
// the watchdog in the handler's place.
std::atomic<int> pendingSignal{0};
// Claimed by whichever path makes the final stop, so that this module stops the motors once.
std::atomic<bool> finalStopDone{false};

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kTerminationSignals) {
        sigaddset(&signals, signal);
    }
    return signals;
}

bool claimFinalStop() {
    bool expected = false;
    return finalStopDone.compare_exchange_strong(expected, true);
}

// The hold comes before the logged stop: no command from another thread can follow the stop that the
// log line reports.
void stopAllMotorsOnce() {
    if (claimFinalStop()) {
        Motor::holdAllStopped();
        Motor::disableAll();
    }
}

void recordTerminationSignal(int signal) {
    pendingSignal.store(signal);
}

bool handlerInForce(int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler == recordTerminationSignal;
}

// A process-directed signal that every thread blocks (the module was loaded by a thread that blocks
// them, and no other thread takes them) would stay pending for ever. While this module's handler is
// in force, the watchdog takes such a signal itself and records it, as the handler would have; taking
// one that a thread of the program was about to receive changes nothing, since that thread would
// have run this same handler. A signal meant for another handler is left to the program's threads.
void takeSignalsPendingForThisHandler() {
    sigset_t pending;
    sigpending(&pending);
    sigset_t ours;
    sigemptyset(&ours);
    for (const int signal : kTerminationSignals) {
        if (sigismember(&pending, signal) == 1 && handlerInForce(signal)) {
            sigaddset(&ours, signal);
        }
    }
    if (sigisemptyset(&ours)) {
        return;
    }
    const timespec noWait{0, 0};
    const int taken = sigtimedwait(&ours, nullptr, &noWait);
    if (taken > 0) {
        recordTerminationSignal(taken);
    }
}

// Resumed for the remaining time when a signal interrupts it; any other failure ends the sleep
// early, and the next poll simply comes sooner.
void sleepOnePollInterval() {
    timespec request = kPollInterval;
    timespec remaining{};
    while (nanosleep(&request, &remaining) == -1 && errno == EINTR) {
        request = remaining;
    }
}

void unblockOnThisThread(int signal) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, signal);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// Sends `signal` to the calling thread once `delay` has passed. Should the kernel refuse a timer,
// nothing is armed and whatever follows is not cut short.
void sendToThisThreadAfter(int signal, const timespec& delay) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = gettid();  // sigev_notify_thread_id, which this C library does not name
    timer_t timer{};
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        return;
    }
    const itimerspec expiry{{0, 0}, delay};
    timer_settime(timer, 0, &expiry, nullptr);
}

// Ends the process by `signal`, as its default action would have. The motors are stopped and held
// first, before anything that can block, and before the default action is restored, so that not even
// a second signal ends the process ahead of the stop. Once the default action is back, the signal
// ends the process on whichever thread it is delivered, this one included; writing the stop line,
// which blocks on a stderr pipe that nobody reads, is therefore cut short by the same signal when
// the deadline passes.
void stopMotorsAndEndProcessBy(int signal) {
    const bool stopping = claimFinalStop();
    if (stopping) {
        Motor::holdAllStopped();
    }
    std::signal(signal, SIG_DFL);
    unblockOnThisThread(signal);
    if (stopping) {
        sendToThisThreadAfter(signal, kStopLineDeadline);
        Motor::disableAll();
    }
    std::raise(signal);
}

// Blocks both termination signals on the calling thread for its scope: a thread started within it
// inherits them blocked, from its first instruction on.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked() {
        const sigset_t signals = terminationSignals();
        pthread_sigmask(SIG_BLOCK, &signals, &previous_);
    }

    ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

class MotorFailSafe {
public:
    MotorFailSafe() {
        // Registered before this object's own destruction, so it runs after it.
        std::atexit(stopAllMotorsOnce);
        std::signal(SIGINT, recordTerminationSignal);
        std::signal(SIGTERM, recordTerminationSignal);
        watchdog_ = startWatchdog();
    }

    ~MotorFailSafe() {
        running_.exchange(false);
        if (watchdog_.joinable()) {
            watchdog_.join();
        }
        stopAllMotorsOnce();
    }

    MotorFailSafe(const MotorFailSafe&) = delete;
    MotorFailSafe& operator=(const MotorFailSafe&) = delete;

private:
    std::thread startWatchdog() {
        const TerminationSignalsBlocked inheritedByTheWatchdog;
        return std::thread([this] { watch(); });
    }

    // Never touches the interpreter: it only polls, and once stops the motors and ends the process.
    void watch() {
        while (running_.load()) {
            takeSignalsPendingForThisHandler();
            const int signal = pendingSignal.load();
            if (signal != 0) {
                stopMotorsAndEndProcessBy(signal);
                return;
            }
            sleepOnePollInterval();
        }
    }

    std::atomic<bool> running_{true};
    std::thread watchdog_;
};

MotorFailSafe failSafe;

}  // namespace
