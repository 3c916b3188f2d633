/* Showing frames: the framebuffers of the host's AWT agent that a player's
 * converted frames are uploaded into and painted from, and when a
 * framebuffer may be freed.
 *
 * The rule for painting: a paint runs in the agent (which may call Java, and
 * Java may close the player) without the caller's frame lock; it only
 * counts itself in DisplayFramebuffers.painting under that lock. While that
 * count is above 0, no framebuffer is freed or replaced: one that must go
 * (a new size, a replaced or destroyed converter) is retired and freed once
 * no paint runs. Conversion into the pixel store runs under the frame lock,
 * so a paint may read a store that the next frame is being written into;
 * the agent decides what it copies and when.
 *
 * Threads: every function that takes a DisplayFramebuffers runs with the
 * owner's frame lock held, which guards the record and the converter's
 * framebuffer fields, unless its comment says otherwise. */
#ifndef TESSEL_DISPLAY_H
#define TESSEL_DISPLAY_H

#include <glib.h>
#include <jni.h>

#include "converter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A player's framebuffers beyond the converter's current one. Zero-filled
 * at the start; owned by the engine record, guarded by its frame lock. */
typedef struct {
    GSList *retired; /* framebuffers replaced while a paint could read them */
    gint painting;   /* paints running in the agent without the frame lock */
} DisplayFramebuffers;

/* Moves the converter's framebuffer (if any) to the retired list. */
void display_retire_framebuffer(DisplayFramebuffers *display, Converter *converter);

/* Uploads the converter's store into its framebuffer (allocating one of the
 * converter's size; a framebuffer of another size that a paint may read is
 * retired first). Main-loop thread. Returns 1 when a frame awaits its
 * paint (new_frame_ready). */
int display_upload(DisplayFramebuffers *display, JNIEnv *env, Converter *converter);

/* Takes the retired framebuffers when no paint runs (NULL otherwise); the
 * caller frees them with display_free_framebuffers after letting go of
 * its lock. */
GSList *display_take_retired(DisplayFramebuffers *display);

/* Frees a list of framebuffers through the agent, and the list. No lock
 * needed; env may be NULL where no VM exists. */
void display_free_framebuffers(JNIEnv *env, GSList *framebuffers);

/* A paint: begin counts it and gives the framebuffer to paint (NULL: none
 * yet, nothing counted); run calls the agent without the lock; end (under
 * the lock again) uncounts a counted paint and clears new_frame_ready of
 * the converter current then (NULL: none). */
void *display_paint_begin(DisplayFramebuffers *display, Converter *converter);
void display_paint_run(JNIEnv *env, void *framebuffer, gint width, gint height, const jint p[8]);
void display_paint_end(DisplayFramebuffers *display, void *painted, Converter *converter_now);

#ifdef __cplusplus
}
#endif

#endif
