/* The host's AWT framebuffer agent: framebuffers of 32-bit INT_SRGB pixels
 * that the converter uploads into and that Java paints.
 *
 * libtesselplatform.so carries a default, in-memory agent. A host process
 * that defines these names in its executable wins, as for host_vm.h. */
#ifndef TESSEL_AWT_AGENT_FRAMEBUFFER_H
#define TESSEL_AWT_AGENT_FRAMEBUFFER_H

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A framebuffer of width x height pixels, or NULL on failure. */
void *awtAgentFramebuffer_allocFrameBuffer(JNIEnv *env, int width, int height);

/* Releases a framebuffer; it is not used again. */
void awtAgentFramebuffer_freeFrameBuffer(JNIEnv *env, void *framebuffer);

/* Offers a whole frame. Returns 0 when the agent took it, anything else when
 * the caller must copy it itself under a lock. */
int awtAgentFramebuffer_uploadPixels(JNIEnv *env, void *framebuffer, void *pixels,
                                     int numpixels, int reserved, int row_words);

/* Locks the framebuffer for writing: returns the address of row 0 and stores
 * the row stride in bytes through stride, or returns NULL. */
void *awtAgentFramebuffer_frameBufferLock(JNIEnv *env, void *framebuffer, int *stride);

/* Ends a lock; the written pixels become the framebuffer's content. */
void awtAgentFramebuffer_frameBufferUnlock(JNIEnv *env, void *framebuffer);

/* Paints the framebuffer (width x height pixels) for Java; p1..p8 are the
 * paint arguments the Java component passes through nativePaintFrame. */
int awtAgentFramebuffer_paintFrameBuffer(JNIEnv *env, void *framebuffer, int width, int height,
                                         int p1, int p2, int p3, int p4,
                                         int p5, int p6, int p7, int p8);

#ifdef __cplusplus
}
#endif

#endif
