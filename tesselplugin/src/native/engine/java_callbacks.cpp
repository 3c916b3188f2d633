/* Calls into the Java class media/content/unknown/Handler: everything the
 * engine knows of Java (the class, the names and signatures of its static
 * call-backs), the binding of that class once at start-up, and the call
 * itself.
 *
 * The class is bound from Handler's own static initialiser (nativeInit),
 * which hands its jclass over: GStreamer's threads, whose FindClass sees
 * only the system class loader, then reach Handler also when its jar was
 * loaded by a child class loader. The global reference keeps that loader
 * and the library loaded for the life of the process (GStreamer cannot be
 * unloaded and set up again). */
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "engine_internal.h"

namespace {

const char HANDLER_CLASS[] = "media/content/unknown/Handler";

/* The call-backs Handler declares, the only ones the engine makes. */
struct JavaCallback {
    const char *name;
    const char *signature;
};
const JavaCallback JAVA_CALLBACKS[] = {
    {"sendSizeChange", "(III)V"},
    {"videoFrameUpdated", "(I)V"},
    {"sendBufferProgress", "(IJ)V"},
    {"sendEndOfMedia", "(I)V"},
    {"sendStateChange", "(II)V"},
    {"sendError", "(ILjava/lang/String;Ljava/lang/String;)V"},
    {"sendMediaInfoChanged", "(I)V"},
};
constexpr size_t CALLBACK_COUNT = sizeof(JAVA_CALLBACKS) / sizeof(JAVA_CALLBACKS[0]);

/* Handler as bound by engine_bind_java_callbacks: a global reference and
 * the id of every call-back (NULL where the class lacks it). Written once,
 * under bind_mutex, before bound is set; read by any thread after it. */
std::mutex bind_mutex; /* guards the binding (one bind at a time) */
jclass bound_class = nullptr;
jmethodID bound_methods[CALLBACK_COUNT];
std::atomic<bool> bound{false};

/* The index of name(signature) in JAVA_CALLBACKS, or -1. */
int callback_index(const char *name, const char *signature)
{
    for (size_t i = 0; i < CALLBACK_COUNT; i++)
        if (std::strcmp(JAVA_CALLBACKS[i].name, name) == 0 && std::strcmp(JAVA_CALLBACKS[i].signature, signature) == 0)
            return static_cast<int>(i);
    return -1;
}

/* The process's JavaVM; written once by GstPlayerInit, read by every thread
 * that calls Java. */
std::atomic<JavaVM *> engine_jvm{nullptr};

} // namespace

extern "C" {

int GstPlayerBindJavaCallbacks(JNIEnv *env, jclass handler)
{
    if (!env || !handler)
        return 0;
    std::lock_guard<std::mutex> guard(bind_mutex);
    if (bound.load())
        return 1;
    int complete = 1;
    for (size_t i = 0; i < CALLBACK_COUNT; i++) {
        bound_methods[i] = env->GetStaticMethodID(handler, JAVA_CALLBACKS[i].name, JAVA_CALLBACKS[i].signature);
        if (!bound_methods[i]) {
            if (env->ExceptionCheck())
                env->ExceptionClear();
            TLOG(MSG_ERROR, "GstPlayerBindJavaCallbacks: ERROR: %s has no method %s%s\n", HANDLER_CLASS,
                 JAVA_CALLBACKS[i].name, JAVA_CALLBACKS[i].signature);
            complete = 0;
        }
    }
    bound_class = static_cast<jclass>(env->NewGlobalRef(handler));
    if (!bound_class) {
        if (env->ExceptionCheck())
            env->ExceptionClear();
        TLOG(MSG_ERROR, "GstPlayerBindJavaCallbacks: ERROR: no global reference to %s\n", HANDLER_CLASS);
        return 0;
    }
    bound.store(true);
    return complete;
}

void engine_set_java_vm(JavaVM *vm)
{
    engine_jvm.store(vm);
}

JavaVM *GstPlayerGetJavaVM(void)
{
    return engine_jvm.load();
}

JNIEnv *GstPlayerCurrentEnv(void)
{
    JavaVM *vm = engine_jvm.load();
    void *env = NULL;
    if (!vm || vm->GetEnv(&env, JNI_VERSION_1_2) != JNI_OK)
        return NULL;
    return static_cast<JNIEnv *>(env);
}

jstring GstPlayerNewJavaString(JNIEnv *env, const char *utf8)
{
    if (!env || !utf8)
        return NULL;
    gchar *valid = g_utf8_make_valid(utf8, -1);
    glong length = 0;
    gunichar2 *utf16 = g_utf8_to_utf16(valid, -1, NULL, &length, NULL);
    g_free(valid);
    if (!utf16)
        return NULL;
    jstring result = env->NewString(reinterpret_cast<const jchar *>(utf16), (jsize)length);
    g_free(utf16);
    return result;
}

/* Any thread attached to the VM. Once Handler is bound, the class comes
 * from the binding (a new local reference) and the id from the table, with
 * no lookup; before (a process that never loaded Handler, such as the
 * engine's own tests) both are looked up. */
int get_handler_method_id(JNIEnv *env, const char *name, const char *signature, jclass *cls,
                          jmethodID *method)
{
    TLOG(MSG_TRACE1, "get_handler_method_id: Getting media/content/unknown/Handler class for env %p\n",
         (void *)env);
    const int index = callback_index(name, signature);
    if (index < 0) {
        TLOG(MSG_ERROR, "get_handler_method_id: ERROR: %s%s is no call-back of %s\n", name, signature,
             HANDLER_CLASS);
        return 0;
    }
    const bool from_binding = bound.load();
    jclass handler = from_binding ? static_cast<jclass>(env->NewLocalRef(bound_class)) : env->FindClass(HANDLER_CLASS);
    if (!handler) {
        TLOG(MSG_ERROR, "get_handler_method_id: ERROR: Failed to find class media/content/unknown/Handler\n");
        /* FindClass leaves a NoClassDefFoundError pending. */
        if (env->ExceptionCheck())
            env->ExceptionClear();
        return 0;
    }
    TLOG(MSG_TRACE1, "get_handler_method_id: Got media/content/unknown/Handler class %p\n", (void *)handler);
    TLOG(MSG_TRACE1, "get_handler_method_id: Getting %s%s for class %p and env %p\n", name, signature,
         (void *)handler, (void *)env);
    jmethodID mid = from_binding ? bound_methods[index] : env->GetStaticMethodID(handler, name, signature);
    TLOG(MSG_TRACE1, "get_handler_method_id: Got method id %p\n", (void *)mid);
    if (!mid) {
        if (env->ExceptionCheck())
            env->ExceptionClear();
        env->DeleteLocalRef(handler);
        return 0;
    }
    *cls = handler;
    *method = mid;
    return 1;
}

/* Whether signature is "(I...)V" with primitive or object ("L...;")
 * arguments, at most eight in all: the forms GstPlayerCallHandler can pass
 * on. */
static int is_supported_signature(const char *signature)
{
    if (!signature || signature[0] != '(' || signature[1] != 'I')
        return 0;
    int count = 1;
    const char *p = signature + 2;
    for (; *p && *p != ')'; p++, count++) {
        if (count >= 8)
            return 0;
        if (*p == 'L') {
            p = strchr(p, ';');
            if (!p)
                return 0;
        } else if (!strchr("IJZFD", *p)) {
            return 0;
        }
    }
    return p[0] == ')' && p[1] == 'V' && p[2] == '\0';
}

/* Any thread attached to the VM. The call's own exception is described and
 * cleared: the thread goes on making JNI calls (the main loop) or is
 * detached right after (a streaming thread). */
int GstPlayerCallHandler(GstPlayerEngine *engine, JNIEnv *env, const char *name, const char *signature, ...)
{
    if (!engine || !env || !name || !is_supported_signature(signature)) {
        TLOG(MSG_ERROR, "GstPlayerCallHandler: ERROR: cannot call %s%s\n", name ? name : "(null)",
             signature ? signature : "(null)");
        return 0;
    }
    jclass cls = NULL;
    jmethodID mid = NULL;
    if (!get_handler_method_id(env, name, signature, &cls, &mid))
        return 0;
    /* The handle first, then the caller's arguments as the signature types
     * them (float arrives promoted to double, boolean to int, an object as
     * a jobject). */
    jvalue values[8];
    int n = 0;
    values[n++].i = engine->java_handle;
    va_list args;
    va_start(args, signature);
    for (const char *p = signature + 2; *p != ')'; p++) {
        switch (*p) {
        case 'I': values[n++].i = va_arg(args, jint); break;
        case 'J': values[n++].j = va_arg(args, jlong); break;
        case 'Z': values[n++].z = (jboolean)va_arg(args, int); break;
        case 'F': values[n++].f = (jfloat)va_arg(args, double); break;
        case 'L':
            values[n++].l = va_arg(args, jobject);
            p = strchr(p, ';');
            break;
        default: values[n++].d = va_arg(args, jdouble); break;
        }
    }
    va_end(args);
    env->CallStaticVoidMethodA(cls, mid, values);
    if (env->ExceptionCheck()) {
        TLOG(MSG_ERROR, "[%d]ERROR: Handler.%s threw an exception\n", engine->id, name);
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
    env->DeleteLocalRef(cls);
    return 1;
}

}
