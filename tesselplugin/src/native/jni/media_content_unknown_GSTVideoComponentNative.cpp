/* Natives of media.content.unknown.GSTVideoComponentNative: the native-window
 * output (engine: window_output.cpp; display unit: display_window.h) and the
 * native handle of an AWT component's window.
 *
 * The handle comes from the JDK's AWT native interface (libjawt), which the
 * Java class loads; it is looked up here at run time, not linked, so that a
 * JVM without a window toolkit (the device's headless one) still loads this
 * library. */
#include <dlfcn.h>
#include <jni.h>

#include "GstPlayer.h"
#include "media_content_unknown_GSTVideoComponentNative.h"
#include "player_lifetime.h"
#include "tessel_export.h"
#include "tessel_log.h"

namespace {

/* The AWT native interface of version 1.4 (the JDK's jawt.h, which only the
 * full JDK package carries; this stable part of it is all we use). */
constexpr jint JAWT_VERSION_1_4 = 0x00010004;
constexpr jint JAWT_LOCK_ERROR = 0x00000001;
struct JAWT_Rectangle {
    jint x, y, width, height;
};
struct JAWT_DrawingSurface;
struct JAWT_DrawingSurfaceInfo {
    void *platformInfo;
    JAWT_DrawingSurface *ds;
    JAWT_Rectangle bounds;
    jint clipSize;
    JAWT_Rectangle *clip;
};
struct JAWT_DrawingSurface {
    JNIEnv *env;
    jobject target;
    jint(JNICALL *Lock)(JAWT_DrawingSurface *ds);
    JAWT_DrawingSurfaceInfo *(JNICALL *GetDrawingSurfaceInfo)(JAWT_DrawingSurface *ds);
    void(JNICALL *FreeDrawingSurfaceInfo)(JAWT_DrawingSurfaceInfo *dsi);
    void(JNICALL *Unlock)(JAWT_DrawingSurface *ds);
};
struct JAWT {
    jint version;
    JAWT_DrawingSurface *(JNICALL *GetDrawingSurface)(JNIEnv *env, jobject target);
    void(JNICALL *FreeDrawingSurface)(JAWT_DrawingSurface *ds);
    void(JNICALL *Lock)(JNIEnv *env);
    void(JNICALL *Unlock)(JNIEnv *env);
    jobject(JNICALL *GetComponent)(JNIEnv *env, void *platformInfo);
};

/* The head of JAWT_X11DrawingSurfaceInfo (jawt_md.h, which needs Xlib's
 * headers): the X drawable, a window for a Canvas. */
struct X11SurfaceHead {
    unsigned long drawable;
};

/* JAWT_GetAWT of the loaded libjawt, or NULL. */
jboolean (*jawt_entry(void))(JNIEnv *, JAWT *)
{
    void *lib = dlopen("libjawt.so", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr)
        return nullptr;
    auto entry = reinterpret_cast<jboolean (*)(JNIEnv *, JAWT *)>(dlsym(lib, "JAWT_GetAWT"));
    dlclose(lib); /* stays loaded: the JVM loaded it */
    return entry;
}

} // namespace

extern "C" {

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_GSTVideoComponentNative_nativeUseWindow(JNIEnv *env, jclass,
                                                                                             jint handle, jstring sink)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr || sink == nullptr)
        return 0;
    const char *name = env->GetStringUTFChars(sink, nullptr);
    if (name == nullptr)
        return 0;
    const int made = GstPlayerUseWindow(lease.engine(), name);
    env->ReleaseStringUTFChars(sink, name);
    return made;
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_GSTVideoComponentNative_nativeSetWindow(JNIEnv *, jclass,
                                                                                             jint handle, jlong window)
{
    EngineLease lease(handle);
    return lease.engine() != nullptr && GstPlayerSetWindow(lease.engine(), static_cast<guintptr>(window));
}

TESSEL_EXPORT void JNICALL Java_media_content_unknown_GSTVideoComponentNative_nativeExpose(JNIEnv *, jclass,
                                                                                          jint handle)
{
    EngineLease lease(handle);
    if (lease.engine() != nullptr)
        GstPlayerExposeWindow(lease.engine());
}

TESSEL_EXPORT jlong JNICALL Java_media_content_unknown_GSTVideoComponentNative_nativeFramesRendered(JNIEnv *, jclass,
                                                                                                   jint handle)
{
    EngineLease lease(handle);
    return lease.engine() != nullptr ? GstPlayerWindowFramesRendered(lease.engine()) : -1;
}

/* The X window of a displayable heavyweight component, or 0. */
TESSEL_EXPORT jlong JNICALL Java_media_content_unknown_GSTVideoComponentNative_nativeWindowHandle(JNIEnv *env, jclass,
                                                                                                 jobject canvas)
{
    auto get_awt = jawt_entry();
    if (get_awt == nullptr) {
        TLOG(MSG_WARNING, "GSTVideoComponentNative: WARNING: the AWT native interface (libjawt) is not loaded\n");
        return 0;
    }
    JAWT awt;
    awt.version = JAWT_VERSION_1_4;
    if (get_awt(env, &awt) == JNI_FALSE)
        return 0;
    JAWT_DrawingSurface *surface = awt.GetDrawingSurface(env, canvas);
    if (surface == nullptr)
        return 0;
    jlong window = 0;
    const jint lock = surface->Lock(surface);
    if ((lock & JAWT_LOCK_ERROR) == 0) {
        JAWT_DrawingSurfaceInfo *info = surface->GetDrawingSurfaceInfo(surface);
        if (info != nullptr) {
            if (info->platformInfo != nullptr)
                window = static_cast<jlong>(static_cast<X11SurfaceHead *>(info->platformInfo)->drawable);
            surface->FreeDrawingSurfaceInfo(info);
        }
        surface->Unlock(surface);
    }
    awt.FreeDrawingSurface(surface);
    return window;
}

}
