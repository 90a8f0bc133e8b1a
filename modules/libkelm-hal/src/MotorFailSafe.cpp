// The motor fail-safe: stops every motor once when the program ends, by SIGINT, SIGTERM or a normal
// exit, and then lets a termination signal end the process as it would have ended without it.
//
// This unit is compiled into each extension module that carries the motor code (hal, drive,
// tavrolo) and never into a shared library, so each of them gets its own instance, started by the
// static initialisation of that module's library, with its own handler, flag and watchdog thread.
// Everything here has internal linkage for that reason.
//
// The stop at exit needs the mock platform and the logger. Neither is destroyed at exit (the platform
// is never destroyed, the logger stays valid during exit), so the stop may run in any order against
// the other exit handlers.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <pthread.h>

#include "libkelm-hal/src/Motor.hpp"

namespace {

using libkelm::hal::motor::Motor;

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only store lock-free atomics");

// The last termination signal received, 0 while none has been. Written only by the handler.
std::atomic<int> pendingSignal{0};
// Claimed by whichever path makes the final stop, so that this module stops the motors once.
std::atomic<bool> finalStopDone{false};

void stopAllMotorsOnce() {
    bool expected = false;
    if (finalStopDone.compare_exchange_strong(expected, true)) {
        Motor::disableAll();
    }
}

void recordTerminationSignal(int signal) {
    pendingSignal.store(signal);
}

// The watchdog inherits the signal mask of the thread that loaded the module. Raising a blocked
// signal would leave it pending and the process alive, so the watchdog keeps both unblocked.
void unblockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// 5 ms, resumed for the remaining time when a signal interrupts it; any other failure ends the
// sleep early, and the next poll simply comes sooner.
void sleepOnePollInterval() {
    timespec request{0, 5'000'000};
    timespec remaining{};
    while (nanosleep(&request, &remaining) == -1 && errno == EINTR) {
        request = remaining;
    }
}

// Re-raises the signal with its default action, which ends the process by that signal.
void endProcessBy(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class MotorFailSafe {
public:
    MotorFailSafe() {
        // Registered before this object's own destruction, so it runs after it.
        std::atexit(stopAllMotorsOnce);
        std::signal(SIGINT, recordTerminationSignal);
        std::signal(SIGTERM, recordTerminationSignal);
        watchdog_ = std::thread([this] { watch(); });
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
    // Never touches the interpreter: it only polls two atomics and, once, stops the motors.
    void watch() {
        unblockTerminationSignals();
        while (running_.load()) {
            const int signal = pendingSignal.load();
            if (signal != 0) {
                stopAllMotorsOnce();
                endProcessBy(signal);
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
