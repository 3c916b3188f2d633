/* Counted pixel stores: see frame_store.h. */
#include "frame_store.h"

#include "engine_internal.h"
#include "host_vm.h"

struct FrameStore {
    guint8 *pixels;    /* the store (Orvmalloc), owned */
    gint views;        /* views Java may still read; store_mutex */
    gboolean engine;   /* the engine still holds it; store_mutex */
};

namespace {

GMutex store_mutex; /* guards views and engine of every FrameStore, and live */
gint live = 0;

/* Caller holds store_mutex; frees store when nothing holds it. */
void free_if_unheld(FrameStore *store)
{
    if (store->views == 0 && !store->engine) {
        Orvfree(store->pixels);
        g_free(store);
        live--;
    }
}

} // namespace

extern "C" {

FrameStore *frame_store_take(guint8 *pixels)
{
    FrameStore *store = g_new0(FrameStore, 1);
    store->pixels = pixels;
    store->engine = TRUE;
    engine_mutex_lock(&store_mutex);
    live++;
    engine_mutex_unlock(&store_mutex);
    return store;
}

guint8 *frame_store_pixels(const FrameStore *store)
{
    return store->pixels;
}

void frame_store_add_view(FrameStore *store)
{
    engine_mutex_lock(&store_mutex);
    store->views++;
    engine_mutex_unlock(&store_mutex);
}

int frame_store_has_views(FrameStore *store)
{
    engine_mutex_lock(&store_mutex);
    const int views = store->views > 0;
    engine_mutex_unlock(&store_mutex);
    return views;
}

void frame_store_release_engine(FrameStore *store)
{
    engine_mutex_lock(&store_mutex);
    store->engine = FALSE;
    free_if_unheld(store);
    engine_mutex_unlock(&store_mutex);
}

void frame_store_release_view(FrameStore *store)
{
    engine_mutex_lock(&store_mutex);
    store->views--;
    free_if_unheld(store);
    engine_mutex_unlock(&store_mutex);
}

gint frame_store_live_count(void)
{
    engine_mutex_lock(&store_mutex);
    const gint n = live;
    engine_mutex_unlock(&store_mutex);
    return n;
}

}
