/* Marks the few names the library exports; everything else is hidden
 * (-fvisibility=hidden plus a linker version script built from exports.txt). */
#ifndef TESSEL_EXPORT_H
#define TESSEL_EXPORT_H

#define TESSEL_EXPORT __attribute__((visibility("default")))

#endif
