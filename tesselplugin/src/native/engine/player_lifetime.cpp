/* The lifetime of the players Java names by handles; the states and who
 * moves a player between them are in player_lifetime.h. */
#include "player_lifetime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine_internal.h"

namespace {

enum class Phase {
    Live,    /* registered: leases may be taken */
    Closing, /* handle gone; a thread is closing it */
    Closed,  /* pipeline stopped; freed when its last lease ends */
};

struct Entry {
    GstPlayerEngine *engine; /* owned by the registry until freed */
    int32_t handle;
    Phase phase = Phase::Live; /* table_mutex */
    int leases = 0;            /* in-flight natives; table_mutex */
};

std::mutex table_mutex;              /* guards everything below and every Entry */
std::condition_variable lease_ended; /* signalled when a lease is given back */
int32_t last_handle = 0;             /* handles are never reused */
/* Every player not yet freed, in any phase. */
std::unordered_map<int32_t, std::shared_ptr<Entry>> players;

/* Leases this thread holds, so that a close from inside a native of the same
 * player (a call-back, a paint) does not wait for itself. Own thread only. */
thread_local std::vector<int32_t> held_by_this_thread;

/* Frees the media-format record the Java layer made (set once at start-up);
 * NULL: the engine's release frees it plainly. */
std::atomic<void (*)(MediaFormat **)> media_format_release{nullptr};

/* How long a close waits for the leases of other threads (a loop thread
 * stuck in a call-back, a native that does not return) before it hands the
 * rest of the close to a closer thread and returns. */
constexpr auto CLOSE_WAIT = std::chrono::seconds(5);

/* A piece of work that must not overlap a dispatch of a player's main
 * context; run once, by whichever side claims it first. */
struct ContextJob {
    std::mutex mutex;
    std::condition_variable finished;
    bool claimed = false;
    bool done = false;
    std::function<void()> work;

    bool claim()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (claimed)
            return false;
        claimed = true;
        return true;
    }
    void run_claimed()
    {
        work();
        std::lock_guard<std::mutex> guard(mutex);
        done = true;
        finished.notify_all();
    }
};

/* The idle source hands its data to the thread dispatching the context
 * under the context's lock, a GLib mutex ThreadSanitizer does not see: the
 * hand-over is announced to it (run_outside_dispatch releases). */
gboolean context_job_dispatch(gpointer data)
{
    ENGINE_TSAN_ACQUIRE(data);
    auto job = *static_cast<std::shared_ptr<ContextJob> *>(data);
    if (job->claim())
        job->run_claimed();
    return G_SOURCE_REMOVE;
}

void context_job_free(gpointer data)
{
    ENGINE_TSAN_ACQUIRE(data);
    delete static_cast<std::shared_ptr<ContextJob> *>(data);
}

/* The player's own main context (where its bus watch lives), with a
 * reference the caller drops; NULL for a player that never opened. */
GMainContext *player_context(GstPlayerEngine *engine)
{
    GMainLoop *loop = engine_loop(engine);
    return loop != nullptr ? g_main_context_ref(g_main_loop_get_context(loop)) : nullptr;
}

/* Runs work where no source of context (the player's; NULL: it has none)
 * is being dispatched: on this thread while it holds the context, or in an
 * idle source on the thread that is running it. Returns false, without
 * running anything, when this thread itself is dispatching the context (a
 * native called from the player's own call-back). Blocks until work ran. */
bool run_outside_dispatch(GMainContext *context, std::function<void()> work)
{
    if (context == nullptr) {
        work();
        return true;
    }
    if (g_main_context_is_owner(context))
        return false;
    auto job = std::make_shared<ContextJob>();
    job->work = std::move(work);
    GSource *idle = nullptr;
    for (;;) {
        if (g_main_context_acquire(context)) {
            if (job->claim())
                job->run_claimed();
            if (idle != nullptr)
                g_source_destroy(idle);
            g_main_context_release(context);
            break;
        }
        if (idle == nullptr) {
            idle = g_idle_source_new();
            g_source_set_priority(idle, G_PRIORITY_HIGH);
            auto *data = new std::shared_ptr<ContextJob>(job);
            ENGINE_TSAN_RELEASE(data);
            g_source_set_callback(idle, context_job_dispatch, data, context_job_free);
            g_source_attach(idle, context);
        }
        std::unique_lock<std::mutex> lock(job->mutex);
        if (job->finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return job->done; }))
            break;
    }
    if (idle != nullptr)
        g_source_unref(idle);
    return true;
}

/* Hands the heap pages that freed players leave behind back to the system.
 * A player's decoder and pipeline free tens of megabytes of buffers, mostly
 * from their streaming threads' heaps; glibc keeps such pages (in the middle
 * of a heap, and on the heap of a thread that has ended) until it is asked,
 * so without this a process that closed its players stayed hundreds of
 * megabytes larger. */
void return_freed_memory(void)
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

/* Frees a closed engine and what it still owns. Runs outside any dispatch. */
void free_engine(GstPlayerEngine *engine)
{
    void (*release_format)(MediaFormat **) = media_format_release.load();
    if (release_format != nullptr)
        release_format(&engine->media_format);
    GstPlayerRelease(&engine);
    return_freed_memory();
}

/* Takes the closed players whose leases have all ended out of the registry. */
std::vector<std::shared_ptr<Entry>> take_freeable_players(void)
{
    std::vector<std::shared_ptr<Entry>> ready;
    std::lock_guard<std::mutex> guard(table_mutex);
    for (auto it = players.begin(); it != players.end();) {
        if (it->second->phase == Phase::Closed && it->second->leases == 0) {
            ready.push_back(it->second);
            it = players.erase(it);
        } else {
            ++it;
        }
    }
    return ready;
}

gboolean free_players_idle(gpointer);

/* CLOSED -> freed for every closed player without leases. Inside a dispatch
 * of a player's own main context (its call-back) that player is not freed
 * here: it goes back to the registry and an idle source on its context
 * frees it once the dispatch has returned (or the next lease, close or
 * registration does). */
void free_closed_players(void)
{
    std::vector<std::shared_ptr<Entry>> ready = take_freeable_players();
    for (auto &entry : ready) {
        GMainContext *context = player_context(entry->engine);
        const bool ran = run_outside_dispatch(context, [&] { free_engine(entry->engine); });
        if (!ran) {
            {
                std::lock_guard<std::mutex> guard(table_mutex);
                players.emplace(entry->handle, entry);
            }
            GSource *idle = g_idle_source_new();
            g_source_set_priority(idle, G_PRIORITY_HIGH);
            g_source_set_callback(idle, free_players_idle, nullptr, nullptr);
            g_source_attach(idle, context);
            g_source_unref(idle);
        }
        if (context != nullptr)
            g_main_context_unref(context);
    }
}

/* Idle source on the thread that holds a closed player's context, once the
 * dispatch that closed it has returned: no bus watch of a context this
 * thread owns is on the stack. */
gboolean free_players_idle(gpointer)
{
    for (auto &entry : take_freeable_players()) {
        GMainContext *context = player_context(entry->engine);
        if (context != nullptr && g_main_context_is_owner(context))
            free_engine(entry->engine);
        else
            run_outside_dispatch(context, [&] { free_engine(entry->engine); });
        if (context != nullptr)
            g_main_context_unref(context);
    }
    return G_SOURCE_REMOVE;
}

bool any_closed_player(void)
{
    std::lock_guard<std::mutex> guard(table_mutex);
    for (const auto &player : players)
        if (player.second->phase == Phase::Closed)
            return true;
    return false;
}

void quit_main_loop(GstPlayerEngine *engine)
{
    GMainLoop *loop = engine_loop(engine);
    if (loop != nullptr)
        g_main_loop_quit(loop);
}

bool close_on_closer_thread(std::shared_ptr<Entry> entry);

/* CLOSING -> CLOSED (-> freed) on a thread that may wait: the caller, or the
 * closer thread. own is the number of leases this thread holds on the
 * player. The caller waits for the leases of other threads up to
 * CLOSE_WAIT, then hands the close to the closer thread, which waits as
 * long as they last (bounded is false there). Returns GstPlayerClose's
 * result, 1 once handed over, 0 when no closer thread could be made. */
int close_player(const std::shared_ptr<Entry> &entry, long own, bool bounded)
{
    GstPlayerEngine *engine = entry->engine;
    {
        /* Leases of other threads end on their own, except a thread running
         * this player's main loop: quit it, again on every round, since the
         * run may begin after the first quit. */
        const auto deadline = std::chrono::steady_clock::now() + CLOSE_WAIT;
        std::unique_lock<std::mutex> lock(table_mutex);
        while (entry->leases > own) {
            if (bounded && std::chrono::steady_clock::now() >= deadline) {
                lock.unlock();
                TLOG(MSG_WARNING, "[%d]close: WARNING: another thread still uses the player, the closer thread ends it\n",
                     engine->id);
                return close_on_closer_thread(entry) ? 1 : 0;
            }
            quit_main_loop(engine);
            lease_ended.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    int result = 0;
    bool freed = false;
    GMainContext *context = player_context(engine);
    const bool ran = run_outside_dispatch(context, [&] {
        result = GstPlayerClose(engine);
        if (own == 0) {
            {
                std::lock_guard<std::mutex> guard(table_mutex);
                players.erase(entry->handle);
            }
            free_engine(engine);
            freed = true;
        }
    });
    if (!ran) {
        /* A call-back on the thread dispatching the player's context: its
         * bus watch may be on the stack. No other dispatch runs meanwhile
         * (this thread owns the context): close now, free later. */
        quit_main_loop(engine);
        result = GstPlayerClose(engine);
    }
    if (context != nullptr)
        g_main_context_unref(context);
    if (!freed) {
        {
            std::lock_guard<std::mutex> guard(table_mutex);
            entry->phase = Phase::Closed;
        }
        free_closed_players();
    }
    return result;
}

/* The closer thread's body; data is the entry it closes (new'd). */
gpointer closer_thread(gpointer data)
{
    std::unique_ptr<std::shared_ptr<Entry>> held(static_cast<std::shared_ptr<Entry> *>(data));
    const std::shared_ptr<Entry> entry = *held;
    JavaVM *vm = GstPlayerGetJavaVM();
    void *env = nullptr;
    JavaVMAttachArgs args;
    args.version = JNI_VERSION_1_2;
    args.name = const_cast<char *>("tessel-closer");
    args.group = nullptr;
    const bool attached = vm != nullptr && vm->AttachCurrentThread(&env, &args) == JNI_OK;
    const gint id = entry->engine->id;
    const int result = close_player(entry, 0, false);
    TLOG(MSG_DEBUG1, "[%d]closer thread: player closed (%s)\n", id, result ? "ok" : "fail");
    if (attached)
        vm->DetachCurrentThread();
    return nullptr;
}

/* The closer thread: a close asked for on a streaming thread (inside a
 * hand-off, e.g. from sendSizeChange), which must not wait for the leases
 * of other threads (one of them may wait for this very streaming thread)
 * nor stop its own pipeline, or a close whose wait for other threads ran
 * out. Attached to the VM while it works, so that the release can give
 * framebuffers back to the agent. Returns false, with an ERROR line, when
 * the thread cannot be made: the player then stays closing (its handle is
 * gone) and is not freed. */
bool close_on_closer_thread(std::shared_ptr<Entry> entry)
{
    auto *data = new std::shared_ptr<Entry>(std::move(entry));
    GError *error = nullptr;
    GThread *thread = g_thread_try_new("tessel-closer", closer_thread, data, &error);
    if (thread == nullptr) {
        TLOG(MSG_ERROR, "[%d]close: ERROR: cannot make the closer thread (%s): the player is left unfreed\n",
             (*data)->engine->id, error != nullptr ? error->message : "unknown");
        g_clear_error(&error);
        delete data;
        return false;
    }
    g_thread_unref(thread);
    return true;
}

/* The bus watch's end against the engine record. The watch's callback data
 * is the engine. GLib keeps callback data alive while a dispatch runs: when
 * the source is destroyed during a dispatch on another thread, its destroy
 * notify runs only once that dispatch has returned. The notify therefore
 * marks the point after which no dispatch can touch the engine any more.
 * Removing the watch (close) destroys the source and then waits for that
 * notify, so the engine may be freed afterwards; a release made from inside
 * the engine's own dispatch, where the notify can only run once that
 * dispatch returns, hands the freeing of the record itself to the notify. */
GMutex watch_mutex; /* guards bus_watch_alive and free_when_watch_gone of every engine */
GCond watch_cond;   /* signalled when a watch's destroy notify has run */

} // namespace

extern "C" {

void engine_bus_watch_attached(GstPlayerEngine *engine)
{
    engine_mutex_lock(&watch_mutex);
    engine->bus_watch_alive = TRUE;
    engine->free_when_watch_gone = FALSE;
    engine_mutex_unlock(&watch_mutex);
}

void engine_bus_watch_gone(gpointer user_data)
{
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    engine_mutex_lock(&watch_mutex);
    engine->bus_watch_alive = FALSE;
    const gboolean free_record = engine->free_when_watch_gone;
    g_cond_broadcast(&watch_cond);
    engine_mutex_unlock(&watch_mutex);
    if (free_record)
        g_free(engine);
}

void engine_wait_for_bus_watch_gone(GstPlayerEngine *engine)
{
    engine_mutex_lock(&watch_mutex);
    while (engine->bus_watch_alive)
        engine_cond_wait(&watch_cond, &watch_mutex);
    engine_mutex_unlock(&watch_mutex);
}

gboolean engine_hand_record_to_bus_watch(GstPlayerEngine *engine)
{
    engine_mutex_lock(&watch_mutex);
    const gboolean pending = engine->bus_watch_alive;
    if (pending)
        engine->free_when_watch_gone = TRUE;
    engine_mutex_unlock(&watch_mutex);
    return pending;
}

}

void player_set_media_format_release(void (*release)(MediaFormat **))
{
    media_format_release.store(release);
}

int32_t player_register(GstPlayerEngine *engine)
{
    if (any_closed_player())
        free_closed_players();
    std::lock_guard<std::mutex> guard(table_mutex);
    if (last_handle == INT32_MAX)
        return 0;
    const int32_t handle = ++last_handle;
    auto entry = std::make_shared<Entry>();
    entry->engine = engine;
    entry->handle = handle;
    players.emplace(handle, std::move(entry));
    engine->java_handle = handle;
    return handle;
}

GstPlayerEngine *player_borrow(int32_t handle)
{
    if (handle == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(table_mutex);
    auto it = players.find(handle);
    if (it == players.end() || it->second->phase != Phase::Live)
        return nullptr;
    it->second->leases++;
    held_by_this_thread.push_back(handle);
    return it->second->engine;
}

void player_return(int32_t handle)
{
    bool free_now = false;
    {
        std::lock_guard<std::mutex> guard(table_mutex);
        auto held = std::find(held_by_this_thread.begin(), held_by_this_thread.end(), handle);
        if (held != held_by_this_thread.end())
            held_by_this_thread.erase(held);
        auto it = players.find(handle);
        if (it == players.end())
            return;
        it->second->leases--;
        lease_ended.notify_all();
        free_now = it->second->leases == 0 && it->second->phase == Phase::Closed;
    }
    if (free_now)
        free_closed_players();
}

int player_close(int32_t handle, int *closed)
{
    if (handle == 0)
        return 0;
    if (any_closed_player())
        free_closed_players();
    std::shared_ptr<Entry> entry;
    long own = 0;
    {
        std::lock_guard<std::mutex> guard(table_mutex);
        auto it = players.find(handle);
        if (it == players.end() || it->second->phase != Phase::Live)
            return 0;
        entry = it->second;
        entry->phase = Phase::Closing;
        own = std::count(held_by_this_thread.begin(), held_by_this_thread.end(), handle);
    }
    if (engine_in_any_handoff()) {
        *closed = close_on_closer_thread(entry) ? 1 : 0;
        return 1;
    }
    *closed = close_player(entry, own, true);
    return 1;
}
