/* The framebuffers of one player: upload, paint count, retiring and freeing
 * (see display.h for the rule). */
#include "display.h"

#include "awt_agent_framebuffer.h"
#include "framebuffer_upload.h"

extern "C" {

void display_retire_framebuffer(DisplayFramebuffers *display, Converter *converter)
{
    if (converter && converter->framebuffer) {
        display->retired = g_slist_prepend(display->retired, converter->framebuffer);
        converter->framebuffer = NULL;
        converter->framebuffer_width = 0;
        converter->framebuffer_height = 0;
    }
}

int display_upload(DisplayFramebuffers *display, JNIEnv *env, Converter *converter)
{
    if (converter == NULL)
        return 0;
    /* No store (a failed resize): nothing to upload, nothing to read. */
    if (converter->pixels) {
        /* A new size makes the upload free the framebuffer and allocate
         * another; while a paint reads it, it is retired instead. */
        if (display->painting > 0 && converter->framebuffer &&
            (converter->framebuffer_width != converter->width ||
             converter->framebuffer_height != converter->height))
            display_retire_framebuffer(display, converter);
        AWT_upload_pixels_to_framebuffer(env, converter);
    }
    return is_new_frame_ready(converter);
}

GSList *display_take_retired(DisplayFramebuffers *display)
{
    if (display->painting > 0)
        return NULL;
    GSList *taken = display->retired;
    display->retired = NULL;
    return taken;
}

void display_free_framebuffers(JNIEnv *env, GSList *framebuffers)
{
    for (GSList *l = framebuffers; l; l = l->next)
        awtAgentFramebuffer_freeFrameBuffer(env, l->data);
    g_slist_free(framebuffers);
}

void *display_paint_begin(DisplayFramebuffers *display, Converter *converter)
{
    void *framebuffer = converter ? converter->framebuffer : NULL;
    if (framebuffer != NULL)
        display->painting++;
    return framebuffer;
}

void display_paint_run(JNIEnv *env, void *framebuffer, gint width, gint height, const jint p[8])
{
    awtAgentFramebuffer_paintFrameBuffer(env, framebuffer, width, height, p[0], p[1], p[2], p[3], p[4], p[5],
                                         p[6], p[7]);
}

void display_paint_end(DisplayFramebuffers *display, void *painted, Converter *converter_now)
{
    if (painted != NULL)
        display->painting--;
    /* The converter may have been replaced meanwhile: the flag of the one
     * now current is cleared, so that the next upload goes ahead. */
    if (converter_now != NULL)
        converter_now->new_frame_ready = 0;
}

}
