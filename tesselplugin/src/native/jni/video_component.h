/* The natives shared by the two video component classes,
 * GSTVideoComponentAWT and GSTVideoComponentLumo, which behave identically.
 *
 * Called on Java threads, each holding a lease on its player. A handle that
 * names no player reaches the engine as a null engine, which fails its
 * engine check ("Bad GstPlayerEngine Values") and answers 0. */
#ifndef TESSEL_VIDEO_COMPONENT_H
#define TESSEL_VIDEO_COMPONENT_H

#include <jni.h>

#include "GstPlayer.h"
#include "player_lifetime.h"

/* Width in the upper 16 bits, height in the lower 16; 0 when no size. */
static inline jint pack_video_size(int width, int height)
{
    return static_cast<jint>((static_cast<unsigned>(width) << 16) | static_cast<unsigned>(height));
}

/* The output bounds are accepted and ignored by the engine (answer 0). */
static inline jint video_component_set_bounds(jint handle, jint x, jint y, jint w, jint h)
{
    EngineLease lease(handle);
    return GstPlayerSetVideoBounds(lease.engine(), x, y, w, h);
}

static inline jint video_component_original_size(jint handle)
{
    EngineLease lease(handle);
    int width = 0, height = 0;
    if (!GstPlayerGetOriginalVideoSize(lease.engine(), &width, &height))
        return 0;
    return pack_video_size(width, height);
}

static inline jint video_component_size(jint handle)
{
    EngineLease lease(handle);
    int width = 0, height = 0;
    if (!GstPlayerGetVideoSize(lease.engine(), &width, &height))
        return 0;
    return pack_video_size(width, height);
}

#endif
