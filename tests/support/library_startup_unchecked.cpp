// Linked into the test programs that run under LeakSanitizer: what the
// libraries they load allocate in their own constructors, before main, is
// not reported as leaked.
//
// Why: GLib's constructor allocates the first block of its quark table
// (2048 pointers, 16 KiB). Every GType name is a quark, and with the plugin
// sets most users have (gstreamer1.0-libav, -plugins-ugly, -plugins-bad)
// playbin loads plugins that register well over 2048 types. GLib then moves
// its quarks to a bigger block and abandons the first one on purpose (its
// lock-free readers may still be using it), so LeakSanitizer reports a
// 16 KiB direct leak from g_malloc with no frame of ours. A program that
// only creates 3000 quarks shows the same report, allocated from the same
// two GLib frames under the loader's _dl_init.
//
// GLib is stripped: those frames have no names that a suppression could
// match, and a suppression of the whole library would also hide every leak
// of ours that goes through g_malloc. So LeakSanitizer ignores exactly the
// allocations made while the dynamic loader runs the libraries'
// constructors: it is switched off in the program's pre-initialisation
// (which the loader runs before any library constructor) and on again in
// the program's first constructor (which runs after all of them). Nothing
// of ours runs in between: the engine and the converter are linked into the
// test programs statically and initialise with the program.
//
// Without the sanitizers the two functions do not exist and this does
// nothing.
extern "C" {
void __lsan_disable(void) __attribute__((weak));
void __lsan_enable(void) __attribute__((weak));
}

namespace {

void before_library_constructors(int, char **, char **)
{
    if (__lsan_disable)
        __lsan_disable();
}

__attribute__((constructor(101))) void after_library_constructors()
{
    if (__lsan_enable)
        __lsan_enable();
}

} // namespace

// Runs after the sanitizer runtime's own pre-initialisation entry, which the
// compiler driver links in front of every object of the program.
__attribute__((section(".preinit_array"), used)) static void (*const run_before_library_constructors)(
    int, char **, char **) = before_library_constructors;
