// libtesselplugin.so is assembled from whole static archives (converter,
// log, engine, JNI units); a shared library target needs one source of its own.
