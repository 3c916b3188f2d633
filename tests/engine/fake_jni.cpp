/*
 * Builds a fake JavaVM and JNIEnv from two function tables that the FakeJava singleton's
 * constructor fills on first use of instance(). FindClass knows one class name. GetStaticMethodID
 * interns each name and signature pair as a FakeMethod, and that FakeMethod's address serves as
 * the jmethodID. The CallStaticVoidMethod variants turn that address back into a name and
 * signature and walk the signature to collect the arguments. They then pass a RecordedCall to
 * record(), which stores it, wakes waiters and runs the hook. The fake invocation functions read
 * the singleton's failure switches and bump its counters.
 */
#include "fake_jni.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>

namespace {

struct FakeMethod {
    std::string name;
    std::string signature;
};

std::mutex methods_mutex;
std::map<std::string, std::unique_ptr<FakeMethod>> methods;

int handler_class_token;
// The address of a static int is the only jclass handed out; it is compared, never dereferenced.
jclass handler_class() { return reinterpret_cast<jclass>(&handler_class_token); }

JNINativeInterface_ env_functions{};
JNIInvokeInterface_ vm_functions{};
JNIEnv_ fake_env{&env_functions};
JavaVM_ fake_vm{&vm_functions};

jclass JNICALL FindClass(JNIEnv *, const char *name)
{
    auto &java = FakeJava::instance();
    if (java.fail_find_class || std::strcmp(name, "media/content/unknown/Handler") != 0)
        return nullptr;
    java.classes_found++;
    return handler_class();
}

jmethodID JNICALL GetStaticMethodID(JNIEnv *, jclass cls, const char *name, const char *sig)
{
    if (cls != handler_class())
        return nullptr;
    std::lock_guard<std::mutex> guard(methods_mutex);
    // The key joins name and signature, so repeated lookups return the same pointer; each
    // FakeMethod keeps its address until the process ends.
    auto &slot = methods[std::string(name) + sig];
    if (!slot)
        slot.reset(new FakeMethod{name, sig});
    return reinterpret_cast<jmethodID>(slot.get());
}

RecordedCall decode(jmethodID mid)
{
    // mid is taken to be a pointer handed out by GetStaticMethodID.
    auto *method = reinterpret_cast<FakeMethod *>(mid);
    return RecordedCall{method->name, method->signature, {}, {}};
}

/* Strings made by NewString live until the process ends; a jstring is the
 * address of one. */
std::mutex strings_mutex;
std::vector<std::unique_ptr<std::string>> strings;

jstring JNICALL NewString(JNIEnv *, const jchar *chars, jsize length)
{
    std::string text;
    // Each UTF-16 unit of 0x80 or above becomes '?', so "é" is recorded as "?".
    for (jsize i = 0; i < length; i++)
        text += chars[i] < 0x80 ? static_cast<char>(chars[i]) : '?';
    std::lock_guard<std::mutex> guard(strings_mutex);
    strings.emplace_back(new std::string(text));
    return reinterpret_cast<jstring>(strings.back().get());
}

void JNICALL CallStaticVoidMethodA(JNIEnv *, jclass, jmethodID mid, const jvalue *args)
{
    RecordedCall call = decode(mid);
    // Skips the opening '(' and reads one type character per argument. For example
    // "(JLjava/lang/String;I)V" records args {j, 0, i} and the string in strings.
    const char *p = call.signature.c_str() + 1;
    for (int i = 0; *p && *p != ')'; p++, i++) {
        if (*p == 'L') {
            const auto *text = reinterpret_cast<const std::string *>(args[i].l);
            call.strings.push_back(text ? *text : std::string("(null)"));
            call.args.push_back(0);
            // Leaves p on ';', and the loop's p++ steps past it to the next parameter.
            p = std::strchr(p, ';');
            continue;
        }
        // Only 'J' reads the jlong member; every other type character reads the int member.
        call.args.push_back(*p == 'J' ? static_cast<long long>(args[i].j) : static_cast<long long>(args[i].i));
    }
    FakeJava::instance().record(call);
}

void JNICALL CallStaticVoidMethodV(JNIEnv *, jclass, jmethodID mid, va_list args)
{
    RecordedCall call = decode(mid);
    // The variadic form has no object case: strings stays empty and each parameter is read as a
    // jlong if 'J', else as a jint, e.g. "(JI)V" pulls a jlong then a jint.
    for (const char *p = call.signature.c_str() + 1; *p && *p != ')'; p++)
        call.args.push_back(*p == 'J' ? static_cast<long long>(va_arg(args, jlong))
                                      : static_cast<long long>(va_arg(args, jint)));
    FakeJava::instance().record(call);
}

void JNICALL CallStaticVoidMethod(JNIEnv *env, jclass cls, jmethodID mid, ...)
{
    va_list args;
    va_start(args, mid);
    CallStaticVoidMethodV(env, cls, mid, args);
    va_end(args);
}

void JNICALL DeleteLocalRef(JNIEnv *, jobject) { FakeJava::instance().local_refs_deleted++; }
jboolean JNICALL ExceptionCheck(JNIEnv *) { return JNI_FALSE; }
void JNICALL ExceptionClear(JNIEnv *) {}
void JNICALL ExceptionDescribe(JNIEnv *) {}

jint JNICALL GetJavaVM(JNIEnv *, JavaVM **vm)
{
    *vm = &fake_vm;
    return JNI_OK;
}

jint JNICALL GetEnv(JavaVM *, void **env, jint version)
{
    // Succeeds only for version 1.2 with fail_get_env off; otherwise it answers JNI_EDETACHED as
    // for an unattached thread.
    if (FakeJava::instance().fail_get_env || version != JNI_VERSION_1_2)
        return JNI_EDETACHED;
    *env = &fake_env;
    return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM *, void **env, void *args)
{
    auto &java = FakeJava::instance();
    auto *attach = static_cast<JavaVMAttachArgs *>(args);
    // A null args is accepted, and attaches counts only successful attaches.
    if (java.fail_attach || (attach && attach->version != JNI_VERSION_1_2))
        return JNI_ERR;
    java.attaches++;
    *env = &fake_env;
    return JNI_OK;
}

jint JNICALL DetachCurrentThread(JavaVM *)
{
    FakeJava::instance().detaches++;
    return JNI_OK;
}

} // namespace

FakeJava &FakeJava::instance()
{
    // A function-local static, so it is built once even when first reached from several threads.
    static FakeJava java;
    return java;
}

FakeJava::FakeJava()
{
    env_functions.FindClass = FindClass;
    env_functions.GetStaticMethodID = GetStaticMethodID;
    env_functions.CallStaticVoidMethod = CallStaticVoidMethod;
    env_functions.CallStaticVoidMethodV = CallStaticVoidMethodV;
    env_functions.CallStaticVoidMethodA = CallStaticVoidMethodA;
    env_functions.DeleteLocalRef = DeleteLocalRef;
    env_functions.NewString = NewString;
    env_functions.ExceptionCheck = ExceptionCheck;
    env_functions.ExceptionClear = ExceptionClear;
    env_functions.ExceptionDescribe = ExceptionDescribe;
    env_functions.GetJavaVM = GetJavaVM;
    vm_functions.GetEnv = GetEnv;
    vm_functions.AttachCurrentThread = AttachCurrentThread;
    vm_functions.DetachCurrentThread = DetachCurrentThread;
}

JNIEnv *FakeJava::env() { return &fake_env; }
JavaVM *FakeJava::vm() { return &fake_vm; }

void FakeJava::reset()
{
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.clear();
    on_call_ = nullptr;
    // Interned methods and made strings are kept, so handles from earlier tests stay valid.
    fail_find_class = fail_get_env = fail_attach = false;
    attaches = detaches = local_refs_deleted = classes_found = 0;
}

void FakeJava::record(const RecordedCall &call)
{
    // The hook is copied under the lock and run after it is released, so a hook may call calls(),
    // count() or set_on_call() without deadlocking.
    std::function<void(const RecordedCall &)> hook;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(call);
        hook = on_call_;
    }
    changed_.notify_all();
    if (hook)
        hook(call);
}

std::vector<RecordedCall> FakeJava::calls(const std::string &method) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<RecordedCall> out;
    for (const auto &c : calls_)
        if (c.method == method)
            out.push_back(c);
    return out;
}

// Copies the matching calls only to count them.
size_t FakeJava::count(const std::string &method) const { return calls(method).size(); }

bool FakeJava::wait_for(const std::string &method, size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts every matching call since the last reset, so n must include earlier ones; returns
    // false if the timeout passes first.
    return changed_.wait_for(lock, timeout, [&] {
        size_t seen = 0;
        for (const auto &c : calls_)
            seen += c.method == method;
        return seen >= n;
    });
}

void FakeJava::set_on_call(std::function<void(const RecordedCall &)> hook)
{
    std::lock_guard<std::mutex> guard(mutex_);
    on_call_ = std::move(hook);
}
