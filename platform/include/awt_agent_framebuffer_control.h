/* Controls of the default in-memory framebuffer agent, for tests and for
 * hosts that read its framebuffers directly. A host with its own agent has
 * no use for them.
 *
 * All functions are thread-safe; the settings apply to framebuffers
 * allocated (row padding) or calls made (upload, allocation) afterwards. */
#ifndef TESSEL_AWT_AGENT_FRAMEBUFFER_CONTROL_H
#define TESSEL_AWT_AGENT_FRAMEBUFFER_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 (default): awtAgentFramebuffer_uploadPixels takes every frame.
 * 0: it declines, so the caller copies the frame under a lock. */
void awtAgentFramebufferControl_setUploadAccepts(int accepts);

/* Bytes added after each row of newly allocated framebuffers (default 64),
 * so that the row stride differs from width * 4. Negative counts as 0. */
void awtAgentFramebufferControl_setRowPadding(int bytes);

/* 1: allocations fail (return NULL) until set back to 0. */
void awtAgentFramebufferControl_setFailAllocation(int fail);

/* Number of framebuffers allocated and not yet freed. */
int awtAgentFramebufferControl_liveCount(void);

/* Geometry and contents of a framebuffer; stride in bytes. Returns the
 * address of row 0 (valid until the framebuffer is freed), or NULL for a
 * NULL framebuffer. Any of the out pointers may be NULL. A frame that an
 * upload took by address is copied into the rows first: call this while the
 * uploader's pixels are still alive (in the library, under the player's
 * frame lock). */
const uint32_t *awtAgentFramebufferControl_pixels(void *framebuffer, int *width, int *height,
                                                  int *stride);

/* Number of paint calls made so far (any framebuffer, NULL included). */
int awtAgentFramebufferControl_paintCount(void);

#ifdef __cplusplus
}
#endif

#endif
