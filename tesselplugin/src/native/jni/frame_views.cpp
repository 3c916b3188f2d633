/* Views of counted pixel stores, released once Java collected them: see
 * frame_views.h. */
#include "frame_views.h"

#include <mutex>
#include <vector>

namespace {

struct HeldView {
    jweak buffer;      /* weak global reference to the direct buffer */
    FrameStore *store; /* the hold it has on its store */
};

std::mutex views_mutex;     /* guards views */
std::vector<HeldView> views; /* every buffer handed out and not yet collected */

} // namespace

bool frame_views_add(JNIEnv *env, jobject buffer, FrameStore *store)
{
    jweak weak = env->NewWeakGlobalRef(buffer);
    if (weak == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(views_mutex);
    views.push_back(HeldView{weak, store});
    return true;
}

void frame_views_sweep(JNIEnv *env)
{
    std::vector<HeldView> collected;
    {
        std::lock_guard<std::mutex> guard(views_mutex);
        for (size_t i = 0; i < views.size();) {
            if (env->IsSameObject(views[i].buffer, nullptr)) {
                collected.push_back(views[i]);
                views[i] = views.back();
                views.pop_back();
            } else {
                i++;
            }
        }
    }
    for (const HeldView &view : collected) {
        env->DeleteWeakGlobalRef(view.buffer);
        frame_store_release_view(view.store);
    }
}
