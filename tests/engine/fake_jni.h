// A recording stand-in for the JavaVM and JNIEnv that the engine calls back
// through: it answers FindClass, GetStaticMethodID and the invocation
// functions, and records every static call with its arguments.
#pragma once

#include <jni.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct RecordedCall {
    std::string method;
    std::string signature;
    std::vector<long long> args; // the handle first; ints and longs widened, objects as 0
    std::vector<std::string> strings; // the string arguments, in order
};

class FakeJava {
public:
    static FakeJava &instance();

    JNIEnv *env();
    JavaVM *vm();

    // Forgets recorded calls and counters and clears every failure switch.
    void reset();

    std::vector<RecordedCall> calls(const std::string &method) const;
    size_t count(const std::string &method) const;
    // Waits until at least n calls of method were recorded.
    bool wait_for(const std::string &method, size_t n,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

    // Run inside CallStaticVoidMethod*, on the calling thread, after the call
    // was recorded (the way a Java handler would react).
    void set_on_call(std::function<void(const RecordedCall &)> hook);

    std::atomic<bool> fail_find_class{false};
    std::atomic<bool> fail_get_env{false};
    std::atomic<bool> fail_attach{false};
    std::atomic<int> attaches{0};
    std::atomic<int> detaches{0};
    std::atomic<int> local_refs_deleted{0};
    std::atomic<int> classes_found{0};

    // Internal, for the JNI function table.
    void record(const RecordedCall &call);

private:
    FakeJava();
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedCall> calls_;
    std::function<void(const RecordedCall &)> on_call_;
};
