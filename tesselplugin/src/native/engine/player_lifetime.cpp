/* The table of live players that the Java handles name; see handle_table.h. */
#include "handle_table.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "mediaformat.h"
#include "tessel_log.h"

namespace {

struct Entry {
    GstPlayerEngine *engine; /* owned by the table until freed */
    jint handle;
    int leases = 0;          /* in-flight natives; table_mutex */
};

std::mutex table_mutex;
std::condition_variable lease_ended;      /* signalled when a lease is given back */
jint last_handle = 0;                     /* table_mutex; handles are never reused */
/* Registered players; table_mutex. */
std::unordered_map<jint, std::shared_ptr<Entry>> live;
/* Players whose handle is gone but whose leases may not all have ended yet
 * (being closed, or closed from a call-back and awaiting release); table_mutex. */
std::unordered_map<jint, std::shared_ptr<Entry>> closing;
/* Handles of closing that are closed and wait to be freed once their
 * leases end, outside any dispatch of the default context; table_mutex. */
std::vector<jint> awaiting_release;

/* Leases this thread holds, so that a close from inside a native of the same
 * player (a call-back) does not wait for itself. */
thread_local std::vector<jint> held_by_this_thread;

/* A piece of work that must not overlap a dispatch of the default main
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

gboolean context_job_dispatch(gpointer data)
{
    auto job = *static_cast<std::shared_ptr<ContextJob> *>(data);
    if (job->claim())
        job->run_claimed();
    return G_SOURCE_REMOVE;
}

void context_job_free(gpointer data)
{
    delete static_cast<std::shared_ptr<ContextJob> *>(data);
}

/* Runs work where no source of the default main context (every player's bus
 * watch lives there) is being dispatched: on this thread while it holds the
 * context, or in an idle source on the thread that is running it. Returns
 * false, without running anything, when this thread itself is dispatching
 * the context (a native called from a call-back). Blocks until work ran. */
bool run_outside_dispatch(std::function<void()> work)
{
    GMainContext *context = g_main_context_default();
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
            g_source_set_callback(idle, context_job_dispatch,
                                  new std::shared_ptr<ContextJob>(job), context_job_free);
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

/* Frees a closed engine and what it still owns. Runs outside any dispatch. */
void free_engine(GstPlayerEngine *engine)
{
    MediaFormatRelease(&engine->media_format);
    GstPlayerRelease(&engine);
}

/* Takes the closed players whose leases have all ended out of the table. */
std::vector<std::shared_ptr<Entry>> take_released_players(void)
{
    std::vector<std::shared_ptr<Entry>> ready;
    std::lock_guard<std::mutex> guard(table_mutex);
    for (auto it = awaiting_release.begin(); it != awaiting_release.end();) {
        auto entry = closing.find(*it);
        if (entry != closing.end() && entry->second->leases == 0) {
            ready.push_back(entry->second);
            closing.erase(entry);
            it = awaiting_release.erase(it);
        } else {
            ++it;
        }
    }
    return ready;
}

/* Frees the closed players whose leases have all ended; table_mutex not held. */
void release_awaiting(void)
{
    std::vector<std::shared_ptr<Entry>> ready = take_released_players();
    if (ready.empty())
        return;
    const bool ran = run_outside_dispatch([&] {
        for (auto &entry : ready)
            free_engine(entry->engine);
    });
    if (!ran) {
        std::lock_guard<std::mutex> guard(table_mutex);
        for (auto &entry : ready) {
            closing.emplace(entry->handle, entry);
            awaiting_release.push_back(entry->handle);
        }
    }
}

bool any_awaiting_release(void)
{
    std::lock_guard<std::mutex> guard(table_mutex);
    return !awaiting_release.empty();
}

/* Idle source that frees deferred players once the dispatch that closed
 * them has returned to its main loop. */
gboolean release_awaiting_idle(gpointer)
{
    /* This thread holds the context here; free directly what is ready. */
    std::vector<std::shared_ptr<Entry>> ready = take_released_players();
    for (auto &entry : ready)
        free_engine(entry->engine);
    return G_SOURCE_REMOVE;
}

} // namespace

jint handle_table_add(GstPlayerEngine *engine)
{
    if (any_awaiting_release())
        release_awaiting();
    std::lock_guard<std::mutex> guard(table_mutex);
    if (last_handle == INT_MAX)
        return 0;
    const jint handle = ++last_handle;
    auto entry = std::make_shared<Entry>();
    entry->engine = engine;
    entry->handle = handle;
    live.emplace(handle, std::move(entry));
    engine->java_handle = handle;
    return handle;
}

GstPlayerEngine *handle_table_borrow(jint handle)
{
    if (handle == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(table_mutex);
    auto it = live.find(handle);
    if (it == live.end())
        return nullptr;
    it->second->leases++;
    held_by_this_thread.push_back(handle);
    return it->second->engine;
}

void handle_table_return(jint handle)
{
    bool release_now = false;
    {
        std::lock_guard<std::mutex> guard(table_mutex);
        auto held = std::find(held_by_this_thread.begin(), held_by_this_thread.end(), handle);
        if (held != held_by_this_thread.end())
            held_by_this_thread.erase(held);
        std::shared_ptr<Entry> entry;
        auto it = live.find(handle);
        if (it != live.end()) {
            entry = it->second;
        } else {
            auto closed = closing.find(handle);
            if (closed != closing.end())
                entry = closed->second;
        }
        if (entry == nullptr)
            return;
        entry->leases--;
        lease_ended.notify_all();
        release_now = entry->leases == 0 &&
                      std::find(awaiting_release.begin(), awaiting_release.end(), handle) !=
                          awaiting_release.end();
    }
    if (release_now)
        release_awaiting();
}

int handle_table_close(jint handle, int *closed)
{
    if (handle == 0)
        return 0;
    if (any_awaiting_release())
        release_awaiting();
    std::shared_ptr<Entry> entry;
    long own = 0;
    {
        std::unique_lock<std::mutex> lock(table_mutex);
        auto it = live.find(handle);
        if (it == live.end())
            return 0;
        entry = it->second;
        live.erase(it);
        closing.emplace(handle, entry);
        own = std::count(held_by_this_thread.begin(), held_by_this_thread.end(), handle);
        /* Leases of other threads end on their own, except a thread running
         * this player's main loop: quit it, again on every round, since the
         * run may begin after the first quit. */
        while (entry->leases > own) {
            GstPlayerImpl *impl = entry->engine->impl;
            if (impl != nullptr && impl->loop != nullptr)
                g_main_loop_quit(impl->loop);
            lease_ended.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    /* This thread inside one of the player's own natives (a call-back):
     * close now, free when that native has returned. */
    bool free_later = own > 0;
    GstPlayerEngine *engine = entry->engine;
    int result = 0;
    const bool ran = run_outside_dispatch([&] {
        result = GstPlayerClose(engine);
        if (!free_later) {
            {
                std::lock_guard<std::mutex> guard(table_mutex);
                closing.erase(handle);
            }
            free_engine(engine);
        }
    });
    if (!ran) {
        /* Called from a call-back on the thread dispatching the context: this
         * player's bus watch may be on the stack. Close now, free later. */
        GstPlayerImpl *impl = engine->impl;
        if (impl != nullptr && impl->loop != nullptr)
            g_main_loop_quit(impl->loop);
        result = GstPlayerClose(engine);
        free_later = true;
    }
    if (free_later) {
        {
            std::lock_guard<std::mutex> guard(table_mutex);
            awaiting_release.push_back(handle);
        }
        if (!ran)
            g_idle_add_full(G_PRIORITY_HIGH, release_awaiting_idle, nullptr, nullptr);
    }
    *closed = result;
    return 1;
}
