# Defines the interface target jni_headers with the JDK's jni.h and jni_md.h.
# JNI_INCLUDE_ROOT may name the JDK's include folder (e.g. for a cross build).
if(NOT JNI_INCLUDE_ROOT)
  find_path(JNI_INCLUDE_ROOT jni.h
    HINTS "$ENV{JAVA_HOME}/include"
    PATHS /usr/lib/jvm/default-java/include /usr/lib/jvm/java-17-openjdk-amd64/include
          /usr/lib/jvm/java-17-openjdk-armhf/include
    NO_CMAKE_FIND_ROOT_PATH)
endif()
if(NOT JNI_INCLUDE_ROOT OR NOT EXISTS "${JNI_INCLUDE_ROOT}/linux/jni_md.h")
  message(FATAL_ERROR "JNI headers not found; set JNI_INCLUDE_ROOT to the JDK's include folder")
endif()
add_library(jni_headers INTERFACE)
target_include_directories(jni_headers SYSTEM INTERFACE "${JNI_INCLUDE_ROOT}" "${JNI_INCLUDE_ROOT}/linux")
